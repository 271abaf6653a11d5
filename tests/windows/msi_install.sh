#!/usr/bin/env bash
# The MSI as a clinic's IT runs it, under Wine: a silent install puts the package's files into
# Program Files, a Start-menu shortcut and an Apps & features entry with the version and the
# publisher; the installed program starts to its login window (and creates a profile in
# %APPDATA%\Kelvora); an MSI of a higher version replaces it (one entry, the new version);
# a silent uninstall removes the program's files, shortcut and entry and keeps %APPDATA%\Kelvora.
# Screenshots: Wine's explorer on the shortcut's folder, the installed program's login window.
#   msi_install.sh <wine> <package folder> <msi> <version> <publisher> <shots folder>
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
wine="$1" dir="$2" msi="$3" version="$4" publisher="$5" shots="$6"
work="$(mktemp -d)"
xvfb_pid=""
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
# No menu entries for the host's desktop from the shortcut.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
cleanup() {
  "$(dirname "$wine")/wineserver" -k 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }
winpath() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }

# The upgrades: the same files rebuilt as the same version (another product code), and as a
# version one patch level higher.
IFS=. read -r major minor patch <<<"$version"
newer="$major.$minor.$((patch + 1))"
bash "$here/../../scripts/windows/msi.sh" "$dir" "$work/rebuilt.msi" "$version" "$publisher" ||
  fail "building the MSI again"
bash "$here/../../scripts/windows/msi.sh" "$dir" "$work/newer.msi" "$newer" "$publisher" ||
  fail "building the MSI of $newer"

. "$here/wine_fonts.sh"
hide_colour_emoji "$work/fc"
"$wine" wineboot --init >/dev/null 2>&1 || fail "wineboot"
installed="$WINEPREFIX/drive_c/Program Files/Kelvora"
user_dir="$WINEPREFIX/drive_c/users/$(id -un)"
appdata="$user_dir/AppData/Roaming/Kelvora"

# The application id of the shortcut is in the MSI; Wine's installer does not write it into
# the .lnk, Windows does.
msiinfo export "$msi" MsiShortcutProperty | grep -qP '^AppUserModelID\tKelvoraShortcut\t\{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3\}, 5\tmedycyna\.kelvora\.v1\r?$' ||
  fail "the MSI gives the shortcut no application id medycyna.kelvora.v1"

# uninstall_entry: the Apps & features entries named Kelvora, as "version|publisher" lines.
uninstall_entries() {
  "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | awk '
      /^HKEY_/ { if (name == "Kelvora") print ver "|" pub; name = ver = pub = "" }
      $1 == "DisplayName" { $1 = $2 = ""; name = substr($0, 3) }
      $1 == "DisplayVersion" { ver = $3 }
      $1 == "Publisher" { $1 = $2 = ""; pub = substr($0, 3) }
      END { if (name == "Kelvora") print ver "|" pub }'
}
# The shortcut: all users' Start menu on Windows; Wine's installer puts it into the user's.
find_shortcut() {
  for d in "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" \
    "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"; do
    [ -f "$d/Kelvora.lnk" ] && { echo "$d/Kelvora.lnk"; return 0; }
  done
  return 1
}
check_installed() {
  local v="$1" f lnk
  while IFS= read -r f; do
    cmp -s "$dir/$f" "$installed/$f" || fail "$v: $f not installed as packed"
  done < <(cd "$dir" && find . -type f | sed 's|^\./||' | sort)
  [ "$(cd "$installed" && find . -type f | wc -l)" -eq "$(cd "$dir" && find . -type f | wc -l)" ] ||
    fail "$v: other files in $installed"
  lnk="$(find_shortcut)" || fail "$v: no Start-menu shortcut Kelvora.lnk"
  strings "$lnk" | grep -qF 'C:\Program Files\Kelvora\kelvora.exe' ||
    fail "$v: the shortcut does not start C:\\Program Files\\Kelvora\\kelvora.exe"
  [ "$(uninstall_entries)" = "$v|$publisher" ] ||
    fail "$v: Apps & features entries: $(uninstall_entries | tr '\n' ' ') (want $v|$publisher)"
}

"$wine" msiexec /i "$(winpath "$msi")" /qn >"$work/install.log" 2>&1 || fail "msiexec /i $msi"
check_installed "$version"
echo "installed $version: files, shortcut, Apps & features entry"

# The installed shortcut as Wine's desktop draws it, with the icon it takes from the MSI (a copy
# on the desktop for the picture: Wine's Start menu draws no icons).
mkdir -p "$shots"
exec 3<>"$work/display"
Xvfb -displayfd 3 -screen 0 800x500x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.2; done
mkdir -p "$user_dir/Desktop"
cp "$(find_shortcut)" "$user_dir/Desktop/Kelvora.lnk"
DISPLAY=":$(head -n 1 "$work/display")" "$wine" explorer /desktop=shell,800x500 >/dev/null 2>&1 &
for _ in $(seq 1 60); do
  DISPLAY=":$(head -n 1 "$work/display")" xdotool search --name 'Wine desktop' >/dev/null 2>&1 && break
  sleep 0.5
done
sleep 3
DISPLAY=":$(head -n 1 "$work/display")" import -window root "$shots/msi-shortcut-wine.png" ||
  fail "screenshot of the shortcut"
"$(dirname "$wine")/wineserver" -k 2>/dev/null
kill "$xvfb_pid" 2>/dev/null
xvfb_pid=""
rm "$user_dir/Desktop/Kelvora.lnk"

bash "$here/login_window.sh" "$wine" "$installed/kelvora.exe" "$shots/msi-login-window-wine.png" \
  "$WINEPREFIX" || fail "the installed program"
[ -d "$appdata/profiles" ] || fail "the installed program made no profile in $appdata"

"$wine" msiexec /i "$(winpath "$work/rebuilt.msi")" /qn >"$work/reinstall.log" 2>&1 ||
  fail "msiexec /i of a rebuilt $version over $version"
check_installed "$version"
echo "a rebuilt $version replaced $version: one entry"

"$wine" msiexec /i "$(winpath "$work/newer.msi")" /qn >"$work/upgrade.log" 2>&1 ||
  fail "msiexec /i of $newer over $version"
check_installed "$newer"
echo "upgraded to $newer: one entry, the files of the package"

"$wine" msiexec /x "$(winpath "$work/newer.msi")" /qn >"$work/uninstall.log" 2>&1 ||
  fail "msiexec /x"
[ ! -e "$installed" ] || fail "left after uninstalling: $(ls -A "$installed" | tr '\n' ' ')"
! find_shortcut >/dev/null || fail "the shortcut is left after uninstalling"
[ -z "$(uninstall_entries)" ] || fail "the Apps & features entry is left after uninstalling"
! "$wine" reg query 'HKLM\Software\Kelvora' >/dev/null 2>&1 ||
  fail "HKLM\Software\Kelvora is left after uninstalling"
[ -n "$(ls -A "$appdata/profiles")" ] || fail "uninstalling removed %APPDATA%\\Kelvora"
echo "uninstalled: program, shortcut and entry gone, %APPDATA%\\Kelvora kept"
