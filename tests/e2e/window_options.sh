#!/usr/bin/env bash
# The flythrough's options and host keys in the real window (sdl build),
# under a virtual X server, flown with xdotool, without a terminal:
#  - the default flight is paced to the display's 70 Hz (within 10% over
#    three seconds); --fps 0 draws as fast as it can, many more;
#  - F12 writes the display through its DAC as the next free
#    flyarnd-NNNN.png, exactly the headless frame of the same mickeys, and
#    the flight goes on; modifier keys alone do not end it; Alt+Enter
#    toggles full screen; after Ctrl+F10 the pointer leaves the window and
#    its motion does not steer, after a second Ctrl+F10 it steers again;
#  - --record of a window flight replayed headless (with the options its
#    head names) ends in the window's last frame exactly; --gif of it
#    decodes to frames of that replay, in order, byte for byte through the
#    palette, its last image the last frame;
#  - a bad option gives its line and exit 2 and no window ever appears.
# Usage: window_options.sh BUILD_DIR. Skips (exit 0) only when Xvfb is not
# installed.
set -u
build=$(cd "$1" && pwd)
work=$(mktemp -d)
program=flyarnd

fail() {
    echo "window_options.sh: $*" >&2
    [ -s "$work/err" ] && sed 's/^/flyarnd stderr: /' "$work/err" >&2
    exit 1
}
. "$(dirname "$0")/x_helpers.sh"
. "$(dirname "$0")/gif_check.sh"

cd "$build" # the flythrough reads its data files from the current folder
start_x xdotool import compare convert identify openbox
# A window manager, which full screen needs.
openbox --sm-disable >"$work/wm.log" 2>&1 &
other=$!
wm_runs() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
until_ok 10 wm_runs || fail "openbox did not start: $(cat "$work/wm.log")"
shotcheck=$build/tests/shotcheck
mkdir "$work/run" # where the screenshots go

# Reference frames of the headless flythrough: 0 the start view, 1 turned
# right by 20 mickeys, 2 then tilted down by 30.
printf '0 0 0\n20 0 0\n0 -30 0\n' >"$work/script"
mkdir "$work/ref"
ASAN_OPTIONS=$asan_options FLY_SCRIPT=$work/script FLY_PNG=$work/ref ./flyarnd-headless >/dev/null 2>"$work/err" ||
    fail "the headless flythrough failed"

# launch [OPTION...]: starts the flythrough and answers its start-up key
# wait from the window.
launch() {
    (cd "$work/run" && exec "$build/flyarnd" --data "$build" "$@" </dev/null >"$work/out" 2>"$work/err") &
    app=$!
    until_ok 20 window_of flyarnd >/dev/null || fail "no window appeared for the start-up key wait"
    wid=$(window_of flyarnd)
    timeout 20 xdotool windowfocus --sync "$wid" || fail "the window did not take the focus"
    xdotool key space
}
# finish WHEN: a key ends the flight; sets frames and seconds from its report.
finish() {
    xdotool key space
    ends_ok "$1"
    read -r frames _ _ seconds _ < <(tail -n 1 "$work/out")
    [[ $frames =~ ^[0-9]+$ && $seconds =~ ^[0-9.]+$ ]] || fail "$1: no report line: $(tail -n 1 "$work/out")"
}
# rate: frames a second of the last report, one decimal.
rate() { awk -v f="$frames" -v s="$seconds" 'BEGIN { printf "%.1f", f / s }'; }
# whole RATE: RATE without its fraction.
whole() { echo "${1%.*}"; }

# --- Pace: 70 Hz by default, unpaced with --fps 0.
launch
sleep 3
finish "the paced flight"
awk -v s="$seconds" 'BEGIN { exit !(s >= 2.9) }' || fail "the paced flight took $seconds s, not 3"
paced=$(rate)
[ "$(whole "$paced")" -ge 63 ] && [ "$(whole "$paced")" -lt 77 ] || fail "the window drew $paced frames a second, not 70 (+-10%)"
launch --fps 0
sleep 2
finish "the unpaced flight"
unpaced=$(rate)
[ "$(whole "$unpaced")" -ge $((3 * $(whole "$paced") / 2)) ] || fail "--fps 0 drew $unpaced frames a second, against $paced paced"
echo "paced: $paced frames a second; --fps 0: $unpaced"

# same_png A B: the two pictures have the same pixels.
same_png() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
# screen_size: the window's size, "W H".
window_size() { xdotool getwindowgeometry --shell "$wid" | awk -F= '/^(WIDTH|HEIGHT)=/ { printf "%s ", $2 }'; }
# alive WHEN: the flight still runs.
alive() { kill -0 "$app" 2>/dev/null || fail "the flight ended $1"; }

# --- Host keys.
touch "$work/run/flyarnd-0000.png" # taken: the next screenshot is 0001
launch
xdotool mousemove_relative -- 40 0 # 20 mickeys to the right
sleep 0.5
xdotool key F12
until_ok 10 test -s "$work/run/flyarnd-0001.png" || fail "F12 wrote no flyarnd-0001.png"
sleep 0.2
same_png "$work/run/flyarnd-0001.png" "$work/ref/frame_00001.png" ||
    fail "the F12 screenshot is not the headless frame of the same mickeys"
[ -s "$work/run/flyarnd-0000.png" ] && fail "F12 wrote over flyarnd-0000.png"
grep -qx 'flyarnd: screenshot flyarnd-0001.png' "$work/err" || fail "F12 did not name its file"
for key in shift ctrl alt super Shift_R Control_R; do xdotool key "$key"; done
sleep 0.3
alive "after F12 and the modifier keys"

xdotool key alt+Return
until_ok 10 test "$(window_size)" = "1280 1024 " || fail "Alt+Enter: not full screen: $(window_size)"
xdotool key alt+Return
until_ok 10 test "$(window_size)" = "960 720 " || fail "Alt+Enter again: not back: $(window_size)"
alive "after Alt+Enter"

xdotool key ctrl+F10
sleep 0.3
xdotool mousemove 1270 1010
sleep 0.3
xdotool getmouselocation --shell | grep -qx "WINDOW=$wid" && fail "Ctrl+F10: the pointer stays captured"
xdotool mousemove --window "$wid" 480 360 mousemove_relative -- 50 -50
sleep 0.5
xdotool key F12
until_ok 10 test -s "$work/run/flyarnd-0002.png" || fail "F12 wrote no flyarnd-0002.png"
sleep 0.2
same_png "$work/run/flyarnd-0002.png" "$work/ref/frame_00001.png" ||
    fail "the released pointer steered the flight"
xdotool key ctrl+F10
sleep 0.3
xdotool mousemove_relative -- 0 -60 # 30 mickeys up: the view tilts down
sleep 0.5
xdotool key F12
until_ok 10 test -s "$work/run/flyarnd-0003.png" || fail "F12 wrote no flyarnd-0003.png"
sleep 0.2
same_png "$work/run/flyarnd-0003.png" "$work/ref/frame_00002.png" ||
    fail "the captured pointer does not steer again"
finish "the flight of the host keys"
[ "$(wc -l <"$work/err")" -eq 3 ] || fail "more than the screenshots' lines on standard error"
: >"$work/err"

# --- --record and --gif of a window flight, replayed headless.
launch --view 0 -500 -600 250 0 0 --record "$work/flight.txt" --gif "$work/flight.gif"
xdotool mousemove_relative -- 30 -20
sleep 0.3
xdotool mousedown 3
sleep 0.3
xdotool mouseup 3
xdotool mousemove_relative -- -50 10
sleep 0.5
import -window "$wid" -depth 8 "$work/last.ppm" || fail "no screenshot of the window"
finish "the recorded flight"
[ "$(grep -vc '^#' "$work/flight.txt")" -eq "$frames" ] ||
    fail "--record: $(grep -vc '^#' "$work/flight.txt") lines for $frames frames"
replay=$(sed -n 's/^# \(FLY_SCRIPT=.*flyarnd-headless .*\)/\1/p' "$work/flight.txt")
[ -n "$replay" ] || fail "--record: no replay line: $(head -n 3 "$work/flight.txt")"
mkdir "$work/replay" "$work/replay-png"
# The replay line as written, pasted where the flight was flown.
(cd "$work/run" && ASAN_OPTIONS=$asan_options FLY_CAPTURE=$work/replay FLY_PNG=$work/replay-png \
    bash -c "$replay" >"$work/replay.out" 2>"$work/err") || fail "the replay failed: $replay"
last=$(printf '%s/replay/frame_%05d.raw' "$work" $((frames - 1)))
read -r _ _ _ _ _ differ < <("$shotcheck" "$work/last.ppm" "$last" "$work/replay/palette.raw")
[ "$differ" = 0 ] || fail "the replay's last frame is not the window's: $differ pixels differ"
gif_frames "$work/flight.gif" "$work/replay-png" "$work" ||
    fail "--gif: not frames of the replay, in order ($gif_count images, matched: $gif_of)"
[ "$gif_count" -ge $((frames / 2)) ] || fail "--gif: $gif_count images of $frames frames"
echo "recorded flight: $frames frames, $gif_count GIF images"

# --- A bad option: its line and exit 2 before any window.
status=0
./flyarnd --mode 12h </dev/null >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "a bad option: exit status $status, not 2"
grep -qx 'flyarnd: --mode: "12h" is not a display mode (.*); see --help' "$work/err" ||
    fail "a bad option: not its line"
window_of flyarnd >/dev/null && fail "a bad option opened a window"
: >"$work/err"

echo "window options test passed"
