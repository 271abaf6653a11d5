#!/usr/bin/env bash
# package.sh packs nothing when versions.txt does not record every source of sources.txt with
# its version and checksum: a package must never ship without the sources it was built from.
#   package_refuses.sh <package.sh> <package folder> <dependency prefix>
set -uo pipefail
package_sh="$1" dir="$2" prefix="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
real="$prefix/share/kelvora/versions.txt"
[ -f "$real" ] || { echo "FAILED: no $real"; exit 1; }
# case | how versions.txt is changed | the source named in the refusal
cases=(
  "no zlib line|grep -v '^zlib '|zlib"
  "curl without a checksum|sed 's/^\\(curl [^ ]*\\) .*/\\1/'|curl"
  "no mupdf version|sed 's/^mupdf .*/mupdf/'|mupdf"
  "no versions.txt at all|rm|versions.txt"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name change expected <<<"$entry"
  rm -rf "$work/prefix" "$work/out"
  mkdir -p "$work/prefix/share/kelvora" "$work/out"
  cp "$prefix/share/kelvora/THIRD-PARTY-NOTICES.txt" "$work/prefix/share/kelvora/"
  if [ "$change" = rm ]; then
    :
  else
    eval "$change" <"$real" >"$work/prefix/share/kelvora/versions.txt"
  fi
  cp -r "$dir" "$work/out/package"
  if bash "$package_sh" "$work/out/package" "$work/out/k.zip" "$work/out/k.msi" 0.0.1 Test \
    "$work/prefix" >"$work/log" 2>&1; then
    echo "FAILED: $name: packaged"
    status=1
  elif ! grep -q "refusing to package.*$expected" "$work/log"; then
    echo "FAILED: $name: $(cat "$work/log")"
    status=1
  elif [ -e "$work/out/k.zip" ] || [ -e "$work/out/k.msi" ]; then
    echo "FAILED: $name: a zip or MSI was written"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "${#cases[@]} incomplete records refused"
exit "$status"
