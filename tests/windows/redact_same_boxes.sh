#!/usr/bin/env bash
# The packed kelvora-redact.exe under Wine, with the language data beside it, covers the same
# fields with the same boxes as the Linux build on the same images: a light and a dark
# screenshot with small text and a letter saved as JPEG, rendered here. Both print the same
# kinds and boxes, end with the same status and write the same pixels.
#   redact_same_boxes.sh <wine> <package folder> <linux kelvora-redact>
set -uo pipefail
wine="$1" dir="$2" linux_tool="$3"
windows_tool="$dir/kelvora-redact.exe"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAILED: $*"; status=1; }

[ -f "$dir/tessdata/pol.traineddata" ] || { echo "FAILED: no tessdata/pol.traineddata in $dir"; exit 1; }

font=()
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] &&
  font=(-font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
# render <file> <width>x<height> <background> <ink> <point size> <line>...
render() {
  local file="$1" size="$2" background="$3" ink="$4" points="$5"
  shift 5
  local args=() y=$((points * 2)) line
  for line in "$@"; do
    args+=(-annotate "+$points+$y" "$line")
    y=$((y + points * 2))
  done
  convert -size "$size" "xc:$background" "${font[@]}" -pointsize "$points" -fill "$ink" \
    "${args[@]}" -quality 92 "$file"
}
render "$work/zrzut jasny.png" 760x150 white '#202020' 11 \
  "Pacjent: Jan Kowalski   PESEL: 85010112345   ur. 01.01.1985" \
  "Tel. 601 234 567   Wizyta: 12.03.2026   Rozpoznanie: I10" \
  "Lekarz kierujący: NPWZ 1234567"
render "$work/zrzut ciemny.png" 760x150 '#1e1f22' '#e6e6e6' 11 \
  "Pacjentka: Anna Nowak   PESEL: 92071514562" \
  "Telefon: 512 345 678   Glukoza 98 mg/dl"
render "$work/list.jpg" 1100x420 white black 20 \
  "Wypis ze szpitala" \
  "Pani Maria Wiśniewska, data urodzenia 14.02.1956" \
  "zam. ul. Lipowa 12, 00-950 Warszawa, PESEL 56021412345" \
  "Zalecenia: Metformina 500 mg dwa razy dziennie."

for image in "$work/zrzut jasny.png" "$work/zrzut ciemny.png" "$work/list.jpg"; do
  name="$(basename "$image")"
  "$linux_tool" "$image" "$work/linux.png" >"$work/linux.out" 2>"$work/linux.err"
  linux_status=$?
  "$wine" "$windows_tool" "$image" "$work/windows.png" >"$work/windows.out" 2>"$work/windows.err"
  windows_status=$?
  sed -i 's/\r$//' "$work/windows.out"
  if [ "$linux_status" -ne 0 ] || [ "$windows_status" -ne 0 ]; then
    fail "$name: status Linux $linux_status, Windows $windows_status"
    cat "$work/linux.err" "$work/windows.err"
    continue
  fi
  # A comparison of two empty results would prove nothing.
  grep -q '^[A-Z_]* [0-9]' "$work/linux.out" || fail "$name: the Linux build covered nothing"
  if ! cmp -s "$work/linux.out" "$work/windows.out"; then
    fail "$name: other fields or boxes"
    diff "$work/linux.out" "$work/windows.out"
    continue
  fi
  differing="$(compare -metric AE "$work/linux.png" "$work/windows.png" null: 2>&1)"
  [ "$differing" = 0 ] || fail "$name: $differing pixels differ between the covered images"
  echo "$name: the same on both"
  sed 's/^/  /' "$work/linux.out"
done
[ "$status" -eq 0 ] && echo "kelvora-redact.exe covers what the Linux build covers"
exit "$status"
