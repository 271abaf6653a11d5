#!/usr/bin/env bash
# make windows: the cross-built libraries (once per recipe), then the static Windows programs
# packed as build/windows/Kelvora-<version>-win64.zip.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
deps_log="$(mktemp)"
bash scripts/windows/build-deps.sh "$@" | tee "$deps_log"
KELVORA_WINDOWS_PREFIX="$(tail -n 1 "$deps_log")"
rm -f "$deps_log"
export KELVORA_WINDOWS_PREFIX
cmake --preset windows
cmake --build --preset windows -j3 --target windows_package
ls -l build/windows/Kelvora-*-win64.zip
