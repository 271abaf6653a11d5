#!/usr/bin/env bash
# A new user's first session, driven through the X server as a person would: create a profile
# in the login window, reach the main window, save, log out, log in again, restart with F5,
# log in to the new instance and close it. Checks the files written and leaves screenshots.
# Usage (under xvfb-run): e2e_run.sh KELVORA WM_CLOSE OUTPUT_DIR
set -euo pipefail

KELVORA=$1
WM_CLOSE=$2
OUT=$3
mkdir -p "$OUT"
rm -f "$OUT"/*.png "$OUT"/kelvora.log
HOME_DIR=$(mktemp -d)
export XDG_CONFIG_HOME="$HOME_DIR/config"
export XDG_RUNTIME_DIR="$HOME_DIR/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# Qt's own leak reports at exit are not this test's business; crashes are.
export ASAN_OPTIONS=detect_leaks=0
unset QT_QPA_PLATFORM
APP="$XDG_CONFIG_HOME/Kelvora"
PROFILE="$APP/profiles/Anna Łęcka.json"
LOG="$OUT/kelvora.log"
step=0

fail() {
    echo "E2E FAIL: $*" >&2
    import -window root "$OUT/failure.png" 2>/dev/null || true
    echo "--- program output ---" >&2
    cat "$LOG" >&2 || true
    exit 1
}
shot() {
    step=$((step + 1))
    sleep 0.4
    import -window root "$OUT/$(printf '%02d' $step)-$1.png"
}
# Waits for a visible window with exactly this title; prints its id.
wait_window() {
    local title=$1 id=""
    for _ in $(seq 1 150); do
        id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | tail -1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
wait_gone() {
    local title=$1
    for _ in $(seq 1 150); do
        xdotool search --onlyvisible --name "^${title}\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}
# Clicks at a point given relative to a window's top-left corner.
click_in() {
    local win=$1 dx=$2 dy=$3
    eval "$(xdotool getwindowgeometry --shell "$win")"
    xdotool mousemove $((X + dx)) $((Y + dy)) click 1
    sleep 0.3
}
json() { python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print(eval(sys.argv[2]))" "$@"; }

"$KELVORA" >"$LOG" 2>&1 &
PID=$!

# 1. The login window of a fresh installation: no profile yet.
LOGIN=$(wait_window "Logowanie \/ Rejestracja") || fail "no login window"
shot login
[ -f "$APP/config.json" ] || fail "master configuration not provisioned"
[ -d "$APP/profiles" ] || fail "profiles folder missing"
# Its memory will hold the API keys: no core file, not even one allowed later.
grep -Eq '^Max core file size +0 +0 ' "/proc/$PID/limits" || fail "core dumps not turned off"

# 2. A new user: first name, surname (Polish letters), title, licence number, create.
click_in "$LOGIN" 200 191
xdotool type --delay 20 "Anna"
xdotool key Tab
# Letters outside the keyboard map are pasted: synthetic keys for them are remapped on the fly
# and get lost when the machine is busy. The paste goes through the real X clipboard.
printf '%s' "Łęcka" | xclip -selection clipboard
xdotool key ctrl+v
xdotool key Tab
xdotool type --delay 20 "lek."
xdotool key Tab
xdotool type --delay 20 "1234567"
shot login-filled
xdotool key Tab space
INFO=$(wait_window "Sukces") || fail "no confirmation after creating the profile"
shot profile-created
xdotool key Return

# 3. The main window with the new profile.
MAIN=$(wait_window "Kelvora \(v1.0\)") || fail "main window not shown"
sleep 2  # the profile load at 500 ms and the layout restores
shot main-window
[ -f "$PROFILE" ] || fail "profile file not written"
[ "$(json "$PROFILE" "d['doc_fields']['surname']")" = "Łęcka" ] || fail "doc_fields not in profile"
grep -q "🔓 Uruchamianie GUI z: $PROFILE" "$LOG" || fail "start-up line missing"
eval "$(xdotool getwindowgeometry --shell "$MAIN")"
[ "$WIDTH" -eq 1400 ] && [ "$HEIGHT" -eq 900 ] || fail "window is ${WIDTH}x${HEIGHT}, not 1400x900"

# The header at the narrowest window and at common screen widths, kept for review; the window
# may refuse to go below what its layout needs, never below 800x600.
for size in 800x600 960x720 1280x800 1920x1080; do
    xdotool windowsize --sync "$MAIN" "${size%x*}" "${size#*x}" 2>/dev/null ||
        xdotool windowsize "$MAIN" "${size%x*}" "${size#*x}"
    xdotool windowmove "$MAIN" 0 0
    sleep 0.6
    import -window "$MAIN" "$OUT/width-${size%x*}.png"
done
xdotool windowsize --sync "$MAIN" 1400 900 2>/dev/null || xdotool windowsize "$MAIN" 1400 900
sleep 0.6
eval "$(xdotool getwindowgeometry --shell "$MAIN")"
[ "$WIDTH" -eq 1400 ] && [ "$HEIGHT" -eq 900 ] || fail "window not back at 1400x900"

# 4. Change the licence number in the header and save.
click_in "$MAIN" 627 71
xdotool key ctrl+a
xdotool type --delay 20 "7654321"
click_in "$MAIN" 298 103
wait_window "Zapisano" >/dev/null || fail "no confirmation after saving"
shot saved
xdotool key Return
[ "$(json "$PROFILE" "d['doc_fields']['npwz']")" = "7654321" ] || fail "save did not write npwz"
[ "$(json "$PROFILE" "len(d['tab_order'])")" = "6" ] || fail "tab_order not saved whole"
[ "$(json "$PROFILE" "'+' in d['main_window_geometry']")" = "True" ] || fail "geometry not saved"
[ "$(json "$PROFILE" "d['main_pane_sash_pos']")" -gt 50 ] || fail "main splitter not saved"

# 5. Log out: the window hides, the login window comes back; log in again.
click_in "$MAIN" 339 17
LOGIN=$(wait_window "Logowanie \/ Rejestracja") || fail "no login window after logout"
wait_gone "Kelvora \(v1.0\)" || fail "main window still shown during logout"
shot logged-out
grep -q "🔒 Wylogowano. Oczekiwanie na użytkownika..." "$LOG" || fail "logout line missing"
# A position saved on a screen that is no longer there (the screen here is 1920x1200).
python3 -c "import json,sys; p=sys.argv[1]; d=json.load(open(p)); \
d['main_window_geometry']='1400x900+3200+2100'; json.dump(d, open(p,'w'), ensure_ascii=False)" "$PROFILE"
click_in "$LOGIN" 170 85
MAIN=$(wait_window "Kelvora \(v1.0\)") || fail "main window not back after login"
sleep 1
shot logged-in-again
eval "$(xdotool getwindowgeometry --shell "$MAIN")"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1920 ] && [ $((Y + HEIGHT)) -le 1200 ] ||
    fail "window at ${X},${Y} (${WIDTH}x${HEIGHT}) is not on the screen"
grep -q "🔓 Ponowne logowanie: $PROFILE" "$LOG" || fail "re-login line missing"

# 5b. Mini mode: "🔄 TRYB MINI" puts the strip in the window's place; the global Alt+X (the
# program's own key grab) gives the window back.
click_in "$MAIN" 102 858
wait_window "Kelvora" >/dev/null || fail "no mini window after TRYB MINI"
wait_gone "Kelvora \(v1.0\)" || fail "main window still shown in mini mode"
shot mini-mode
xdotool key alt+x
MAIN=$(wait_window "Kelvora \(v1.0\)") || fail "Alt+X did not bring the main window back"
wait_gone "Kelvora" || fail "mini window still shown after Alt+X"

# 6. F5 restarts: a new process with the login window; this one ends.
xdotool windowfocus --sync "$MAIN" 2>/dev/null || xdotool windowfocus "$MAIN"
xdotool key F5
wait_window "Restart" >/dev/null || fail "no restart question"
shot restart-question
# Enter answers "Nie": the question goes and this instance stays.
xdotool key Return
wait_gone "Restart" || fail "Enter did not close the restart question"
sleep 0.5
kill -0 "$PID" 2>/dev/null || fail "Enter in the restart question restarted the program"
xdotool windowfocus --sync "$MAIN" 2>/dev/null || xdotool windowfocus "$MAIN"
xdotool key F5
wait_window "Restart" >/dev/null || fail "no restart question the second time"
# From "Nie" the next button is "Tak".
xdotool key Tab space
for _ in $(seq 1 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$PID" 2>/dev/null && fail "old instance still running after restart"
wait "$PID" || fail "old instance ended with an error"
LOGIN=$(wait_window "Logowanie \/ Rejestracja") || fail "the new instance shows no login window"
NEWPID=$(xdotool getwindowpid "$LOGIN")
[ "$NEWPID" != "$PID" ] || fail "restart did not start a new process"
shot restarted-login
click_in "$LOGIN" 170 85
MAIN=$(wait_window "Kelvora \(v1.0\)") || fail "new instance: main window not shown"
sleep 2
shot restarted-main

# 7. Close the window: the program ends without saving.
before=$(md5sum "$PROFILE")
"$WM_CLOSE" "$MAIN"
for _ in $(seq 1 100); do kill -0 "$NEWPID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$NEWPID" 2>/dev/null && { kill "$NEWPID"; fail "program did not end on close"; }
[ "$(md5sum "$PROFILE")" = "$before" ] || fail "closing wrote the profile"
ls "$APP/profiles" | grep -qx "Anna Łęcka.json" || fail "profile list changed"
[ "$(ls "$APP/profiles" | wc -l)" = "1" ] || fail "unexpected files in profiles"
if grep -q "ERROR: AddressSanitizer\|runtime error:" "$LOG"; then fail "sanitizer report"; fi
rm -rf "$HOME_DIR"
echo "E2E OK: screenshots in $OUT"
