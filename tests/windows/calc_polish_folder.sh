#!/usr/bin/env bash
# kelvora-calc.exe under Wine writes each patient's IPZ form into a folder with Polish letters
# and spaces named on its command line, and names the file in its UTF-8 answer.
#   calc_polish_folder.sh <wine> <kelvora-calc.exe> <input>
set -uo pipefail
wine="$1" tool="$2" input="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
dir="$work/Żółte Łąki"
mkdir -p "$dir"
answer="$("$wine" "$tool" --ipz-form "$dir" <"$input")"
status=$?
[ "$status" -eq 0 ] || { echo "status $status: $answer"; exit 1; }
forms="$(find "$dir" -name 'kelvora_ipz_*.html' | wc -l)"
lines="$(grep -c . "$input")"
[ "$forms" -eq "$lines" ] || { echo "$forms forms for $lines lines in $dir: $answer"; exit 1; }
[ "$(grep -c '"ipz_form":"[^"]*Żółte Łąki' <<<"$answer")" -eq "$lines" ] ||
  { echo "the answer does not name the folder in UTF-8: $answer"; exit 1; }
echo "$forms forms written"
