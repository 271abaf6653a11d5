#!/usr/bin/env bash
# What the zip hands to a clinic besides the programs: the licence, notices naming every library
# built in (with its version and the licence texts they refer to), the admin note, and the
# source versions. The zip and the package folder (the MSI's source) hold the same files.
#   package_contents.sh <zip> <package folder> <LICENSE> <sources.txt>
set -uo pipefail
zip="$1" dir="$2" licence="$3" sources="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAILED: $*"; status=1; }
(cd "$work" && python3 -m zipfile -e "$zip" .) || { echo "FAILED: cannot unpack $zip"; exit 1; }
top="$work/$(basename "$dir")"
diff -r "$dir" "$top" >/dev/null || fail "the zip and $dir differ"
for f in kelvora.exe kelvora-calc.exe kelvora-scrub.exe kelvora-ai.exe kelvora-redact.exe \
  tessdata/pol.traineddata default_config.json qtbase_pl.qm qt.conf LICENSE.txt THIRD-PARTY-NOTICES.txt README-ADMIN.txt versions.txt; do
  [ -s "$top/$f" ] || fail "no $f in the zip"
done
tr -d '\r' <"$top/LICENSE.txt" | cmp -s - "$licence" || fail "LICENSE.txt is not LICENSE"
notices="$top/THIRD-PARTY-NOTICES.txt"
while read -r package kind _; do
  case "$package" in '' | '#'*) continue ;; esac
  version="$(awk -v p="$package" '$1 == p { print $2 }' "$top/versions.txt")"
  [ -n "$version" ] || { fail "versions.txt lacks $package"; continue; }
  if [ "$kind" = tests ]; then
    ! grep -q "Debian source package $package " "$notices" || fail "the notices name $package, which is not shipped"
  else
    grep -qF "Debian source package $package $version" "$notices" || fail "the notices lack $package $version"
  fi
done <"$sources"
# Licence texts that the copyright files only name by their Debian path are there in full.
for text in "GNU LESSER GENERAL PUBLIC LICENSE" "GNU GENERAL PUBLIC LICENSE" "Apache License"; do
  grep -q "$text" "$notices" || fail "the notices lack the text of the $text"
done
grep -q 'winpthreads\|MinGW-w64 runtime' "$notices" || fail "the notices lack the MinGW-w64 runtime"
admin="$top/README-ADMIN.txt"
iconv -f UTF-8 -t UTF-8 "$admin" >/dev/null 2>&1 || fail "README-ADMIN.txt is not UTF-8"
! grep -q '@[A-Z]*@' "$admin" || fail "README-ADMIN.txt has a placeholder left"
for word in "Windows 10" "%APPDATA%\\Kelvora" "msiexec /i" "msiexec /x" "DPAPI" "proxy"; do
  grep -qF "$word" "$admin" || fail "README-ADMIN.txt does not mention $word"
done
[ "$status" -eq 0 ] && echo "licence, notices, admin note and versions in the zip"
exit "$status"
