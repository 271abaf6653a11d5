#!/usr/bin/env bash
# The package zip depends only on the files' names and contents: two copies of a folder with
# other times and modes pack to the same bytes, and the zip unpacks to the folder.
#   zip_reproducible.sh <pack_zip.py>
set -uo pipefail
pack="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
mkdir -p "$work/a/Kelvora-x" "$work/b/Kelvora-x"
for f in kelvora.exe LICENSE.txt qt.conf versions.txt; do
  printf 'content of %s\r\n' "$f" >"$work/a/Kelvora-x/$f"
done
# The other copy: other times and modes.
for f in kelvora.exe LICENSE.txt qt.conf versions.txt; do
  cp "$work/a/Kelvora-x/$f" "$work/b/Kelvora-x/$f"
  touch -d "2021-03-04 05:06:07" "$work/b/Kelvora-x/$f"
done
chmod 600 "$work/b/Kelvora-x/qt.conf"
touch -d "2019-01-01" "$work/a/Kelvora-x"
python3 "$pack" "$work/a/Kelvora-x" "$work/a.zip" || fail "packing"
python3 "$pack" "$work/b/Kelvora-x" "$work/b.zip" || fail "packing"
cmp "$work/a.zip" "$work/b.zip" || fail "the same files packed to different bytes"
mkdir "$work/out"
(cd "$work/out" && python3 -m zipfile -e "$work/a.zip" .) || fail "unpacking"
diff -r "$work/a/Kelvora-x" "$work/out/Kelvora-x" || fail "the zip does not unpack to the folder"
echo "same bytes from both copies"
