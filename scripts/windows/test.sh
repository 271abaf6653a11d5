#!/usr/bin/env bash
# make windows-test: the Windows package (its first run builds the libraries), the Linux tools to
# compare with, then every Windows test under Wine: core, privacy, ai (against the loopback fake
# provider), templates and platform tests, DPAPI and a hot key reached by SendInput, the tools'
# output and kelvora-redact's boxes against Linux, and kelvora.exe's login window on a private
# Xvfb (screenshot: build/windows/login-window-wine.png).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
bash scripts/windows/build.sh "$@"
KELVORA_WINDOWS_PREFIX="$(bash scripts/windows/build-deps.sh "$@" | tail -n 1)"
export KELVORA_WINDOWS_PREFIX

cmake --preset release
cmake --build --preset release -j3 --target kelvora-calc kelvora-scrub kelvora-redact
cmake --preset windows -DKELVORA_LINUX_TOOLS_DIR="$PWD/build/release/tools"
cmake --build --preset windows -j3
ctest --preset windows
