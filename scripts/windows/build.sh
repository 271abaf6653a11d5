#!/usr/bin/env bash
# make windows: the cross-built libraries (once per recipe), then the static Windows programs
# packed as build/windows/Kelvora-<version>-win64.zip and .msi. Installs only the packages the
# Windows build needs (scripts/windows/install-deps.sh, from build-deps.sh).
#   build.sh [--jobs N]     (the libraries' build; KELVORA_WINDOWS_JOBS, default 6)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
deps_log="$(mktemp)"
bash scripts/windows/build-deps.sh "$@" | tee "$deps_log"
KELVORA_WINDOWS_PREFIX="$(tail -n 1 "$deps_log")"
rm -f "$deps_log"
export KELVORA_WINDOWS_PREFIX
# Qt's resource compiler writes each file's time into the program unless this names one: the
# commit's, so that an unchanged tree packs the same bytes wherever it is checked out.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null || echo 0)"
fi
export SOURCE_DATE_EPOCH
cmake --preset windows
cmake --build --preset windows -j3 --target windows_package
ls -l build/windows/Kelvora-*-win64.zip build/windows/Kelvora-*-win64.msi
