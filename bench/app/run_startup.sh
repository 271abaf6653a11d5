#!/usr/bin/env bash
# Start-up and idle memory of Kelvora against the minimal Qt Widgets program of the same shape,
# under a virtual X server, 10 runs each: process start -> login window shown, login ->
# main window shown, peak resident memory (VmHWM) 3 s after the main window appeared.
# Usage: run_startup.sh BUILD_DIR   (an optimised build: ASan would distort every figure)
set -uo pipefail
BUILD=${1:-build/release}
BUILD=$(cd "$BUILD" && pwd)
if [ -z "${KELVORA_BENCH_IN_X:-}" ]; then
    KELVORA_BENCH_IN_X=1 exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$BUILD"
fi
KELVORA=$BUILD/bin/kelvora
MINIMAL=$BUILD/bench/app/minimal_shell_probe
RUNS=${KELVORA_BENCH_RUNS:-10}
OUT=$BUILD/bench-results
mkdir -p "$OUT"
export ASAN_OPTIONS=detect_leaks=0
unset QT_QPA_PLATFORM

now_ms() { date +%s%3N; }
wait_window() {  # title regex, timeout in 5 ms steps; prints the window id
    local id
    for _ in $(seq 1 4000); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.005
    done
    return 1
}
peak_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status"; }
stats() {  # median and mean of the numbers on stdin
    sort -n | awk '{a[NR]=$1; s+=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%d %.1f", m, s/NR}'
}

run_one() {  # kind -> "login_ms main_ms peak_kb"
    local kind=$1 tmp pid t0 t_login t1 t_main win
    tmp=$(mktemp -d)
    export XDG_CONFIG_HOME=$tmp XDG_RUNTIME_DIR=$tmp/run
    mkdir -p "$tmp/run" && chmod 700 "$tmp/run"
    if [ "$kind" = kelvora ]; then
        mkdir -p "$tmp/Kelvora/profiles"
        printf '{"doc_fields": {"name": "Anna", "surname": "Bench"}}' >"$tmp/Kelvora/profiles/Anna Bench.json"
        t0=$(now_ms); "$KELVORA" >/dev/null 2>&1 & pid=$!
        win=$(wait_window "^Logowanie / Rejestracja$") || { kill $pid; echo "x x x"; return; }
        t_login=$(( $(now_ms) - t0 ))
        eval "$(xdotool getwindowgeometry --shell "$win")"
        t1=$(now_ms); xdotool mousemove $((X + 170)) $((Y + 85)) click 1
        wait_window "^Kelvora \(v1.0\)$" >/dev/null || { kill $pid; echo "x x x"; return; }
    else
        t0=$(now_ms); "$MINIMAL" >/dev/null 2>&1 & pid=$!
        win=$(wait_window "^Minimal Login$") || { kill $pid; echo "x x x"; return; }
        t_login=$(( $(now_ms) - t0 ))
        t1=$(now_ms); xdotool windowfocus "$win" key Return
        wait_window "^Minimal Main$" >/dev/null || { kill $pid; echo "x x x"; return; }
    fi
    t_main=$(( $(now_ms) - t1 ))
    sleep 3
    local peak; peak=$(peak_kb $pid)
    kill $pid; wait $pid 2>/dev/null
    rm -rf "$tmp"
    echo "$t_login $t_main $peak"
}

declare -A LOGIN MAIN PEAK
for kind in minimal kelvora; do
    : >"$OUT/app_startup_$kind.raw"
    for i in $(seq 1 "$RUNS"); do run_one $kind >>"$OUT/app_startup_$kind.raw"; done
    LOGIN[$kind]=$(awk '{print $1}' "$OUT/app_startup_$kind.raw" | grep -v x | stats)
    MAIN[$kind]=$(awk '{print $2}' "$OUT/app_startup_$kind.raw" | grep -v x | stats)
    PEAK[$kind]=$(awk '{print $3}' "$OUT/app_startup_$kind.raw" | grep -v x | stats)
done

read -r lk _ <<<"${LOGIN[kelvora]}"; read -r lm _ <<<"${LOGIN[minimal]}"
read -r pk _ <<<"${PEAK[kelvora]}"; read -r pm _ <<<"${PEAK[minimal]}"
ratio=$(awk -v a="$lk" -v b="$lm" 'BEGIN {printf "%.2f", a / b}')
extra_mb=$(awk -v a="$pk" -v b="$pm" 'BEGIN {printf "%.1f", (a - b) / 1024}')
{
    echo "runs: $RUNS (median, mean)"
    for kind in minimal kelvora; do
        echo "$kind: start -> login window ms: ${LOGIN[$kind]}; login -> main window ms: ${MAIN[$kind]}; peak RSS kB: ${PEAK[$kind]}"
    done
    echo "login window: kelvora / minimal = $ratio (target <= 1.5)"
    echo "idle peak memory: kelvora - minimal = $extra_mb MB (target <= 60)"
} | tee "$OUT/app_startup.txt"
awk -v r="$ratio" -v m="$extra_mb" 'BEGIN {exit !(r <= 1.5 && m <= 60)}' || echo "app start-up: target missed" >&2
exit 0
