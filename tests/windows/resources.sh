#!/usr/bin/env bash
# Every shipped executable carries what Explorer, a shortcut and Windows read from it: the
# program's icon (the one of src/app/resources), version information with the project's version,
# an application manifest (Windows 10/11, per-monitor DPI awareness v2, asInvoker), and the
# Terminal Server flag.
#   resources.sh <objdump> <icon.ico> <version> <package folder>
set -uo pipefail
objdump="$1" icon="$2" version="$3" dir="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAILED: $*"; status=1; }
icotool -l "$icon" >"$work/expected-icons"
exes=("$dir"/*.exe)
[ -f "${exes[0]}" ] || { echo "FAILED: no executable in $dir"; exit 1; }
for exe in "${exes[@]}"; do
  name="$(basename "$exe")"
  # The icon group rebuilt as an .ico holds the same images as the program's icon file.
  if wrestool -x --type=14 "$exe" >"$work/icon.ico" 2>/dev/null && [ -s "$work/icon.ico" ]; then
    icotool -l "$work/icon.ico" | diff -q - "$work/expected-icons" >/dev/null ||
      fail "$name: its icon is not $(basename "$icon")"
  else
    fail "$name: no icon"
  fi
  if ! wrestool -x --raw --type=24 --name=1 "$exe" >"$work/manifest" 2>/dev/null || [ ! -s "$work/manifest" ]; then
    fail "$name: no manifest"
  else
    for want in 'level="asInvoker"' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' '>PerMonitorV2' \
      "version=\"$version.0\""; do
      grep -qF "$want" "$work/manifest" || fail "$name: the manifest lacks $want"
    done
    python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$work/manifest" ||
      fail "$name: the manifest is not well-formed XML"
  fi
  if wrestool -x --raw --type=16 "$exe" >"$work/version" 2>/dev/null && [ -s "$work/version" ]; then
    # The strings of the version block are UTF-16: the key, its value, padding between.
    strings -e l "$work/version" >"$work/version.txt"
    for key in ProductVersion FileVersion; do
      grep -A1 -x "$key" "$work/version.txt" | tail -n 1 | grep -qx "$version" ||
        fail "$name: $key is not $version"
    done
    grep -qx "$name" "$work/version.txt" || fail "$name: OriginalFilename is not $name"
  else
    fail "$name: no version information"
  fi
  "$objdump" -p "$exe" >"$work/headers" && grep -q TERMINAL_SERVICE_AWARE "$work/headers" ||
    fail "$name: not Terminal Server aware"
done
[ "$status" -eq 0 ] && echo "${#exes[@]} executables: icon, version $version, manifest, Terminal Server aware"
exit "$status"
