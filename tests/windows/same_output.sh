#!/usr/bin/env bash
# A Windows tool run under Wine and the Linux build of the same tool, on one input file, must
# write the same bytes to standard output and end with the same status.
#   same_output.sh <wine> <tool.exe> <linux tool> <input> [tool arguments...]
set -uo pipefail
wine="$1" windows_tool="$2" linux_tool="$3" input="$4"
shift 4
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
"$linux_tool" "$@" <"$input" >"$out/linux" 2>"$out/linux.err"
linux_status=$?
"$wine" "$windows_tool" "$@" <"$input" >"$out/windows" 2>"$out/windows.err"
windows_status=$?
if [ "$linux_status" -ne "$windows_status" ]; then
  echo "status: Linux $linux_status, Windows $windows_status"
  cat "$out/windows.err"
  exit 1
fi
if ! cmp "$out/linux" "$out/windows"; then
  diff <(od -c "$out/linux") <(od -c "$out/windows") | head -n 20
  exit 1
fi
if [ ! -s "$out/linux" ]; then
  echo "no output to compare"
  exit 1
fi
echo "same $(wc -c <"$out/linux") bytes, status $linux_status"
