#!/usr/bin/env bash
# Every executable imports only DLLs that every Windows 10/11 has (system_dlls.txt): a DLL that
# is missing there stops the program before main with status c0000135, as zlib1.dll once did.
#   imports.sh <objdump> <exe or folder of exes>...
set -uo pipefail
objdump="$1"
shift
allowed="$(dirname "${BASH_SOURCE[0]}")/system_dlls.txt"
exes=()
for arg in "$@"; do
  if [ -d "$arg" ]; then
    while IFS= read -r f; do exes+=("$f"); done < <(find "$arg" -name '*.exe' | sort)
  else
    exes+=("$arg")
  fi
done
[ -f "$allowed" ] || { echo "FAILED: no list $allowed"; exit 1; }
[ ${#exes[@]} -gt 0 ] || { echo "FAILED: no executable in $*"; exit 1; }
status=0
for exe in "${exes[@]}"; do
  dlls="$("$objdump" -p "$exe" | awk '/DLL Name:/ { print tolower($3) }' | sort -u)" ||
    { echo "FAILED: $objdump cannot read $exe"; status=1; continue; }
  [ -n "$dlls" ] || { echo "FAILED: no import table in $exe"; status=1; continue; }
  foreign=0
  while IFS= read -r dll; do
    if ! grep -v '^#' "$allowed" | grep -qixF "$dll"; then
      echo "FAILED: $(basename "$exe") imports $dll, not a Windows system DLL"
      foreign=1
    fi
  done <<<"$dlls"
  if [ "$foreign" -eq 0 ]; then echo "$(basename "$exe"): $(echo $dlls)"; else status=1; fi
done
exit "$status"
