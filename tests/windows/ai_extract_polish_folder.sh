#!/usr/bin/env bash
# kelvora-ai.exe under Wine reads PDFs (MuPDF) from a folder with Polish letters and spaces named
# on its command line: a text PDF gives its text on standard output, a scanned one its first
# page as a PNG written where --image-out says.
#   ai_extract_polish_folder.sh <wine> <kelvora-ai.exe>
set -uo pipefail
wine="$1" tool="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
dir="$work/Wyniki badań Żółć"
mkdir -p "$dir"

# pdf <file> <page content> [image object]: a one-page PDF with a correct cross-reference table.
pdf() {
  local file="$1" content="$2" image="${3:-}"
  local objects=(
    "<< /Type /Catalog /Pages 2 0 R >>"
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> >>"
    "<< /Length ${#content} >>
stream
$content
endstream"
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    "${image:-<< >>}")
  local offsets=() body="%PDF-1.4"$'\n' i
  for i in "${!objects[@]}"; do
    offsets+=("${#body}")
    body+="$((i + 1)) 0 obj"$'\n'"${objects[$i]}"$'\n'"endobj"$'\n'
  done
  local xref="${#body}"
  body+="xref"$'\n'"0 $((${#objects[@]} + 1))"$'\n'"0000000000 65535 f "$'\n'
  for i in "${offsets[@]}"; do body+="$(printf '%010d' "$i") 00000 n "$'\n'; done
  body+="trailer"$'\n'"<< /Size $((${#objects[@]} + 1)) /Root 1 0 R >>"$'\n'"startxref"$'\n'"$xref"$'\n'"%%EOF"$'\n'
  printf '%s' "$body" >"$file"
}

text="Rozpoznanie: nadcisnienie tetnicze I10, kontrola za trzy miesiace"
pdf "$dir/wypis źródłowy.pdf" "BT /F1 12 Tf 72 770 Td ($text) Tj ET"
answer="$("$wine" "$tool" extract "$dir/wypis źródłowy.pdf" 2>"$work/err")"
status=$?
[ "$status" -eq 0 ] || { echo "text PDF: status $status"; cat "$work/err"; exit 1; }
[ "${answer%$'\r'}" = "$text" ] || { echo "text PDF gave: $answer"; cat "$work/err"; exit 1; }

pdf "$dir/skan łóżka.pdf" "q 595 0 0 842 0 0 cm /Im1 Do Q" \
  "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 4 >>
stream
@@@@
endstream"
answer="$("$wine" "$tool" extract "$dir/skan łóżka.pdf" --image-out "$dir/strona ą.png" 2>"$work/err")"
status=$?
[ "$status" -eq 0 ] || { echo "scanned PDF: status $status"; cat "$work/err"; exit 1; }
[ "$(head -c 4 "$dir/strona ą.png" | od -An -c | tr -d ' ')" = "211PNG" ] ||
  { echo "no PNG in $dir: $answer"; ls -l "$dir"; cat "$work/err"; exit 1; }
echo "text and scan read from $dir"
