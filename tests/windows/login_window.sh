#!/usr/bin/env bash
# kelvora.exe under Wine and a private Xvfb: the login window appears (its screenshot is kept), a
# profile with a Polish letter in its name is created in a temporary %APPDATA%, and the program
# ends when its windows are closed.
#   login_window.sh <wine> <kelvora.exe> <screenshot.png> [Wine prefix]
# With a prefix (one where the MSI installed the program) that prefix is used and kept.
set -uo pipefail
wine="$1" exe="$2" shot="$3"
work="$(mktemp -d)"
prefix="${4:-$work/prefix}"
xvfb_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  WINEPREFIX="$prefix" "$(dirname "$wine")/wineserver" -k 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; [ -f "$work/app.log" ] && grep -v fixme "$work/app.log" | tail -20; exit 1; }

# Wine sees only the plain text fonts (a caller's prefix was started the same way).
. "$(dirname "${BASH_SOURCE[0]}")/wine_fonts.sh"
hide_colour_emoji "$work/fc"
export WINEPREFIX="$prefix" WINEDEBUG=-all
# No menu entries for the host's desktop from a shortcut the MSI installs.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="

exec 3<> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.2; done
export DISPLAY=":$(head -n 1 "$work/display")"
[ "$DISPLAY" != ":" ] || fail "Xvfb did not start"

"$wine" wineboot --init >/dev/null 2>&1 || fail "wineboot"
# A crash must end the run, not wait on Wine's crash dialog.
"$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1

"$wine" "$exe" >"$work/app.log" 2>&1 &
app_pid=$!
find_window() {
  for _ in $(seq 1 120); do
    kill -0 "$app_pid" 2>/dev/null || return 1
    xdotool search --name "$1" 2>/dev/null | head -n 1 && return 0
    sleep 0.5
  done
  return 1
}
login="$(find_window "Logowanie / Rejestracja")" || fail "no login window"
sleep 2  # let it paint
import -window root "$shot" || fail "screenshot"

# Name and surname. Wine may drop the first key after a click moves the focus, so the field is
# clicked, given a harmless key, and the profile is looked for by the surname with its Polish
# letter.
type_into() {
  xdotool mousemove --window "$login" 200 "$1" click 1
  sleep 1
  xdotool key End
  sleep 0.3
  xdotool type --delay 80 "$2"
  sleep 0.3
}
type_into 190 "Ewa"
type_into 238 "Kłos"
xdotool mousemove --window "$login" 200 373 click 1
profiles="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Kelvora/profiles"
profile=""
for _ in $(seq 1 40); do
  profile="$(find "$profiles" -name '*Kłos.json' 2>/dev/null | head -n 1)"
  [ -n "$profile" ] && break
  sleep 0.5
done
[ -n "$profile" ] || fail "no profile file *Kłos.json in $profiles"

# The confirmation, then close every window the program shows until it ends.
for _ in $(seq 1 60); do
  kill -0 "$app_pid" 2>/dev/null || break
  xdotool key Escape
  win="$(xdotool search --name "Kelvora|Logowanie" 2>/dev/null | head -n 1)"
  [ -n "$win" ] && xdotool windowfocus "$win" 2>/dev/null && xdotool key alt+F4
  sleep 1
done
if kill -0 "$app_pid" 2>/dev/null; then fail "the program did not end after its windows closed"; fi
wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "exit status $status"
echo "login window shown ($shot), profile created, program ended"
