# Sourced by the Wine tests that show windows: hide_colour_emoji <folder> points fontconfig at
# the plain text fonts only. Wine's metrics of a colour-emoji bitmap font (Noto Color Emoji)
# crash Qt's GDI font engine; Windows has no such font. Wine keeps the fonts it found in the
# prefix, so this comes before the prefix's first start.
hide_colour_emoji() {
  mkdir -p "$1"
  cat >"$1/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <dir>/usr/share/fonts/truetype/liberation</dir>
  <cachedir>$1/cache</cachedir>
</fontconfig>
CONF
  export FONTCONFIG_FILE="$1/fonts.conf"
}
