#!/usr/bin/env bash
# Runs every benchmark of the optimised build; figures go to build/release/bench-results/.
set -uo pipefail
cd "$(dirname "$0")/.."
build=build/release
out=$build/bench-results
mkdir -p "$out"
status=0
while IFS= read -r exe; do
  name=$(basename "$exe")
  echo "== $name"
  if ! "$exe" --benchmark_out="$out/$name.json" --benchmark_out_format=json; then
    echo "$name: failed" >&2
    status=1
  fi
done < <(find "$build/bench" -type f -executable \( -name 'bench_*' -o -name '*_bench' \) | sort)
# Benchmarks that measure whole processes (start-up, memory) are scripts.
for script in bench/*/run_*.sh; do
  [ -f "$script" ] || continue
  echo "== $script"
  bash "$script" "$build" || status=1
done
exit $status
