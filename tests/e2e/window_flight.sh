#!/usr/bin/env bash
# The flythrough (sdl build) in a real window under a virtual X server,
# flown with xdotool, without a terminal:
#  - the start key comes from the window; the window shows the start view
#    exactly as the headless flythrough draws it (terrain below a black
#    sky); mouse motion turns it as far as the headless flight with the same
#    mickeys; while a button is held the view moves, after its release it
#    stands; a key ends the flight with the report line and status 0;
#  - the window manager's close request ends a flight the same way;
#  - the pointer cannot leave the window while it has the focus;
#  - while another window has the focus and the pointer is outside, neither
#    its motion nor a button released there steers the flight; when the
#    pointer and the focus come back, nothing jumps or keeps flying, motion
#    and buttons steer again, and a key ends it cleanly.
# Usage: window_flight.sh BUILD_DIR. Skips (exit 0) only when Xvfb is not
# installed.
set -u
build=$(cd "$1" && pwd)
shotcheck=$build/tests/shotcheck
xclose=$build/tests/xclose
shots=$build/e2e-window-flight
work=$(mktemp -d)
mkdir -p "$shots"
program=flyarnd

fail() {
    echo "window_flight.sh: $*" >&2
    [ -s "$work/err" ] && sed 's/^/flyarnd stderr: /' "$work/err" >&2
    exit 1
}
. "$(dirname "$0")/x_helpers.sh"

cd "$build" # the flythrough reads its data files from the current folder

# Reference frames of the headless flythrough: 0 the start view, 1 turned
# right by 20 mickeys, 2 the start view tilted down by 64 (a quarter turn).
printf '0 0 0\n20 0 0\n-20 -64 0\n' >"$work/script"
mkdir "$work/ref"
ASAN_OPTIONS=$asan_options FLY_SCRIPT=$work/script FLY_CAPTURE=$work/ref ./flyarnd-headless >/dev/null 2>"$work/err" ||
    fail "the headless flythrough failed"
ref() { echo "$work/ref/frame_0000$1.raw $work/ref/palette.raw"; }

start_x xdotool import xmessage

# shot NAME: a screenshot of the window as NAME.ppm.
shot() { import -window "$wid" -depth 8 "$work/$1.ppm"; }
# keep NAME: keeps the screenshot NAME as a PNG beside the build.
keep() { import -window "$wid" "$shots/$1.png"; }
# measure NAME [REFERENCE...]: takes screenshot NAME and sets drawn, sky and
# differ (see tests/e2e/helpers/shotcheck.cpp) against the reference, if any.
measure() {
    local name=$1
    shift
    shot "$name" || return 1
    read -r _ drawn _ sky _ differ < <("$shotcheck" "$work/$name.ppm" "$@") || return 1
    echo "$name: $drawn pixels drawn, $sky in the sky${differ:+, $differ differ}" >"$work/why"
}
why() { cat "$work/why"; }
# shows NAME FRAME: the window shows headless reference frame FRAME.
# shows_start NAME: the start view (also: terrain below, nothing in the sky).
# differs NAME OTHER: the view differs from screenshot OTHER.
# stands NAME: two screenshots 0.3 s apart are the same (the view stands).
shows() { measure "$1" $(ref "$2") && [ "$differ" -eq 0 ]; }
shows_start() { shows "$1" 0 && [ "$drawn" -gt 3000 ] && [ "$sky" -eq 0 ]; }
differs() { measure "$1" "$work/$2.ppm" && [ "$differ" -gt 0 ]; }
stands() { shot "$1-a" && sleep 0.3 && measure "$1" "$work/$1-a.ppm" && [ "$differ" -eq 0 ]; }
# same NAME OTHER: screenshot NAME, now, shows what screenshot OTHER shows.
same() { measure "$1" "$work/$2.ppm" && [ "$differ" -eq 0 ] || fail "$3: $(why)"; }

# launch: starts the flythrough, answers its start-up key wait from the
# window and waits for the start view.
launch() {
    ./flyarnd </dev/null >"$work/out" 2>"$work/err" &
    app=$!
    until_ok 20 window_of flyarnd >/dev/null || fail "no window appeared for the start-up key wait"
    wid=$(window_of flyarnd)
    timeout 20 xdotool windowfocus --sync "$wid" || fail "the window did not take the focus"
    xdotool key space
    until_ok 20 shows_start start || fail "the window does not show the start view: $(why)"
}

# reported WHEN: the flythrough printed its lines, a report of at least one
# frame last, and nothing on standard error.
reported() {
    grep -q '^VESA driver version 2\.0 installed (.*)$' "$work/out" || fail "$1: no version line"
    grep -q '^Press any key to launch the application\.\.\.$' "$work/out" ||
        fail "$1: no prompt line"
    tail -n 1 "$work/out" | grep -Eq '^[1-9][0-9]* frames in +[0-9]+\.[0-9]{3} seconds; FPS=[0-9]+\.[0-9]{6}$' ||
        fail "$1: no report line: $(tail -n 1 "$work/out")"
    [ -s "$work/err" ] && fail "$1: something on standard error"
    return 0
}

# --- A flight: motion, a held button, a key.
launch
keep start
xdotool mousemove_relative -- 40 0 # 20 mickeys to the right
until_ok 20 shows turned 1 || fail "the motion did not turn the view by 20 mickeys: $(why)"
keep turned
xdotool mousedown 3
until_ok 20 differs forward turned || fail "the held right button did not move the view: $(why)"
xdotool mouseup 3
until_ok 20 stands released || fail "the view goes on moving after the button's release: $(why)"
keep released
xdotool key space
ends_ok "after the key that ends the flight"
reported "a flight ended by a key"

# --- A flight ended by the window manager's close request.
launch
"$xclose" "$wid"
ends_ok "after the close request"
reported "a flight ended by the close request"

# --- The focus and the pointer leave the window and come back.
xmessage -geometry +1150+900 other 2>/dev/null &
other=$!
until_ok 20 window_of xmessage >/dev/null || fail "the second window did not appear"
xm=$(window_of xmessage)
launch
# The pointer is captured: pushed out of the window that has the focus, it
# stays inside, and the view does not turn.
xdotool mousemove 1270 1010
xdotool getmouselocation --shell | grep -qx "WINDOW=$wid" || fail "the pointer left the window"
xdotool mousemove_relative -- 0 -128 # 64 mickeys up: the view looks down
until_ok 20 shows down 2 || fail "the motion did not tilt the view down: $(why)"
keep down
xdotool mousedown 1 # back, upward: the ground recedes
until_ok 20 differs back down || fail "the held left button did not move the view: $(why)"
timeout 20 xdotool windowfocus --sync "$xm" || fail "the second window did not take the focus"
# Without the focus the button counts as released: the flight stands, the
# ground still in view.
until_ok 20 stands away || fail "the flight goes on without the focus: $(why)"
[ "$drawn" -gt 2000 ] || fail "the flight went on for long without the focus: $(why)"
keep away
xdotool mousemove --window "$xm" 10 10
xdotool getmouselocation --shell | grep -qx "WINDOW=$wid" && fail "the pointer did not leave"
xdotool mouseup 1
xdotool mousemove_relative -- 30 40
sleep 0.5
same outside away "motion or a release outside the window steered the flight"

xdotool mousemove --window "$wid" 480 360
timeout 20 xdotool windowfocus --sync "$wid" || fail "the window did not take the focus back"
xdotool getmouselocation --shell | grep -qx "WINDOW=$wid" || fail "the pointer did not come back"
sleep 0.5
same back-1 away "the view moved when the pointer and the focus came back"
sleep 0.3
same back-2 away "the flight goes on moving after the focus came back"
xdotool mousemove_relative -- 20 0
until_ok 20 differs turned-again away || fail "motion does not turn the view again: $(why)"
keep turned-again
xdotool mousedown 1
until_ok 20 differs back-again turned-again || fail "a button does not move the view again: $(why)"
xdotool mouseup 1
until_ok 20 stands released-again || fail "the view goes on moving after the release: $(why)"
xdotool key space
ends_ok "after the key that ends the flight"
reported "a flight during which the focus left"

echo "window flight test passed; screenshots in $shots"
