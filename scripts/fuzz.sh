#!/usr/bin/env bash
# `make fuzz`: builds the fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build/fuzz and fuzzes each for FUZZ_SECONDS (default 180),
# FUZZ_JOBS targets at a time (default 1). The corpus of each target grows in
# build/fuzz/corpus/<target>, crashes land in build/fuzz/crashes/<target>; the last status line
# of every run is collected in build/fuzz/summary.txt as one line per target with its coverage:
# edges reached of all instrumented edges, features, corpus size, runs and peak memory.
# FUZZ_TARGETS limits the targets.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-180}
jobs=${FUZZ_JOBS:-1}
build=build/fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -O1 -gline-tables-only"
if ! command -v clang++ >/dev/null; then
  echo "make fuzz: clang++ is needed (libFuzzer)" >&2
  exit 2
fi
mkdir -p "$build"

# MuPDF built from Debian's source with the same flags, so that the PDF target's coverage counts
# MuPDF's branches and not only ours (FUZZ_MUPDF=0 keeps Debian's uninstrumented library). The
# source is KELVORA_MUPDF_SOURCE, or Debian's source package fetched into build/fuzz/sources (that
# needs a deb-src entry, which scripts/windows/build-deps.sh adds).
# MuPDF without UndefinedBehaviorSanitizer: its reference counting takes &p->refs of a null p
# everywhere (harmless, but every run would stop there).
mupdf_flags="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -O1 -gline-tables-only"
mupdf_prefix=
build_fuzz_mupdf() {
  local src=${KELVORA_MUPDF_SOURCE:-}
  if [ -z "$src" ]; then
    src=$(find "$build/sources" -maxdepth 1 -type d -name 'mupdf-*' 2>/dev/null | sort | tail -1)
    if [ -z "$src" ]; then
      mkdir -p "$build/sources"
      (cd "$build/sources" && apt-get source -qq mupdf >/dev/null 2>&1) || return 1
      src=$(find "$build/sources" -maxdepth 1 -type d -name 'mupdf-*' | sort | tail -1)
    fi
  fi
  [ -d "$src/source/fitz" ] || return 1
  src=$(realpath "$src")
  local mbuild=$build/mupdf-build prefix=$PWD/$build/mupdf
  local recipe
  recipe="$src $mupdf_flags $(cat scripts/windows/deps/mupdf/* | md5sum | cut -c1-12)"
  if [ ! -f "$prefix/lib/libmupdf.a" ] || [ "$(cat "$prefix/recipe" 2>/dev/null)" != "$recipe" ]; then
    cmake -S scripts/windows/deps/mupdf -B "$mbuild" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_COMPILER=clang -DCMAKE_C_FLAGS="$mupdf_flags" -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DMUPDF_SOURCE="$src" -DMUPDF_OPENJPEG_STATIC=OFF -DQT_FREETYPE_INCLUDE=/usr/include/freetype2 \
      -DQT_HARFBUZZ_INCLUDE=/usr/include/harfbuzz -DQT_JPEG_INCLUDE=/usr/include \
      -DOPENJPEG_INCLUDE="$(find /usr/include -maxdepth 1 -name 'openjpeg-*' | sort | tail -1)" \
      >"$build/mupdf.configure.log" 2>&1 &&
      cmake --build "$mbuild" -j3 >"$build/mupdf.build.log" 2>&1 &&
      cmake --install "$mbuild" >/dev/null || return 1
    echo "$recipe" >"$prefix/recipe"
  fi
  mupdf_prefix=$prefix
}
if [ "${FUZZ_MUPDF:-1}" != 0 ]; then
  build_fuzz_mupdf ||
    echo "make fuzz: MuPDF could not be built with the fuzzing flags (see $build/mupdf.*.log);" \
      "the PDF target uses Debian's library, whose branches the fuzzer does not see" >&2
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVORA_FUZZ=ON \
  -DKELVORA_MUPDF_PREFIX="$mupdf_prefix" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j3 --target fuzz_targets || exit 1

targets=${FUZZ_TARGETS:-$(sed -n 's/^kelvora_add_fuzz_target(\([a-z_]*\).*/\1/p' tests/fuzz/CMakeLists.txt)}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fuzz_one() {
  local t=$1 corpus=$build/corpus/$1 crashes=$build/crashes/$1 dict=
  mkdir -p "$corpus" "$crashes"
  [ -d "tests/fuzz/corpus/$t" ] && cp -n tests/fuzz/corpus/"$t"/* "$corpus"/ 2>/dev/null
  "$build/tests/fuzz/fuzz_${t}_seeds" --write-generated "$corpus" >/dev/null
  case $t in
    calc_line|json_read|ocr_answer|config|templates|workspace_answers) dict=tests/fuzz/dict/json.dict ;;
    scrubber) dict=tests/fuzz/dict/scrubber.dict ;;
    docx) dict=tests/fuzz/dict/docx.dict ;;
    pdf) dict=tests/fuzz/dict/pdf.dict ;;
  esac
  "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 \
    -max_len=262144 -print_final_stats=1 -artifact_prefix="$crashes/" ${dict:+-dict=$dict} \
    "$corpus" >"$build/$t.log" 2>&1
  local status=$?
  # Coverage from libFuzzer's own counters: the edges reached (cov) out of every instrumented
  # edge of the program (the inline 8-bit counters it loaded), and the features (ft).
  local last edges cov ft corp runs peak percent
  last=$(grep -E '^#[0-9]+' "$build/$t.log" | tail -1)
  edges=$(sed -n 's/.*(\([0-9]*\) inline 8-bit counters).*/\1/p' "$build/$t.log" |
    awk '{s += $1} END {print s + 0}')
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$t.log")
  peak=$(sed -n 's/^stat::peak_rss_mb: *//p' "$build/$t.log")
  percent=$(awk -v c="${cov:-0}" -v e="$edges" 'BEGIN {printf "%.1f", e ? 100 * c / e : 0}')
  printf '%-18s exit %-3s edges %6s of %7s (%5s %%)  features %7s  corpus %6s  runs %9s  peak %5s MB\n' \
    "$t" "$status" "${cov:-?}" "$edges" "$percent" "${ft:-?}" "${corp:-?}" "${runs:-?}" \
    "${peak:-?}" >>"$build/summary.txt"
  return $status
}
: >"$build/summary.txt"
status=0
running=0
for t in $targets; do
  fuzz_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
cat "$build/summary.txt"
exit $status
