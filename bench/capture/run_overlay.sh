#!/usr/bin/env bash
# The overlay benchmark on a 1920x1080 virtual X server. Usage: run_overlay.sh BUILD_DIR
set -uo pipefail
build=${1:-build/release}
exe=$build/bench/capture/capture_overlay_bench_x11
[ -x "$exe" ] || { echo "no $exe" >&2; exit 1; }
mkdir -p "$build/bench-results"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" "$exe" \
  --benchmark_out="$build/bench-results/capture_overlay_bench_x11.json" --benchmark_out_format=json
