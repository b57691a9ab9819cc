#!/usr/bin/env bash
# The sdl backend's real window under a virtual X server: vidcheck (sdl
# build) starts without a terminal, takes its start key from the window,
# shows its picture 4:3 and letterboxed (also after a resize), shows the
# mouse button held, and ends on the next key.
# Usage: window.sh BUILD_DIR. Skips (exit 0) only when Xvfb is not installed.
set -u
build=$1
if ! command -v Xvfb >/dev/null; then
    echo "window test skipped: Xvfb is not installed"
    exit 0
fi
for tool in xdotool import; do
    command -v "$tool" >/dev/null || { echo "window.sh: $tool is not installed" >&2; exit 1; }
done
vidcheck=$build/tools/vidcheck
shots=$build/e2e-window
work=$(mktemp -d)
mkdir -p "$shots"
xvfb=
app=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "window.sh: $*" >&2
    [ -s "$work/err" ] && sed 's/^/vidcheck stderr: /' "$work/err" >&2
    exit 1
}

# until SECONDS COMMAND...: retries COMMAND every 0.1 s for up to SECONDS.
until_ok() {
    local tries=$(($1 * 10))
    shift
    for ((i = 0; i < tries; i++)); do
        "$@" 2>/dev/null && return 0
        sleep 0.1
    done
    "$@" # once more, with its messages
}

# Xvfb picks a free display number itself and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
until_ok 10 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(cat "$work/display")

"$vidcheck" </dev/null >"$work/out" 2>"$work/err" &
app=$!

window_id() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -1 | grep .; }
until_ok 10 window_id >/dev/null || fail "no window appeared for the start-up key wait"
wid=$(window_id)

shoot() { import -window "$wid" -depth 8 "$work/shot.ppm"; }
# shows NAME BUTTONS: the window shows the picture; keeps the screenshot.
shows() {
    shoot && "$vidcheck" --check "$work/shot.ppm" "$2" >"$work/check" 2>&1 &&
        import -window "$wid" "$shots/$1.png"
}

# Real key events (XTest) to the focused window.
xdotool windowfocus --sync "$wid"
xdotool key space
until_ok 10 shows start 0 || fail "the picture did not appear: $(cat "$work/check")"

xdotool windowsize "$wid" 1000 600
until_ok 10 shows wide 0 || fail "not letterboxed after a resize: $(cat "$work/check")"
xdotool windowsize "$wid" 600 800
until_ok 10 shows tall 0 || fail "not letterboxed after a resize: $(cat "$work/check")"

xdotool mousemove --window "$wid" 300 400 mousedown 3
until_ok 10 shows button 2 || fail "the right button did not reach the mouse driver: $(cat "$work/check")"
xdotool mouseup 3
until_ok 10 shows released 0 || fail "the button release did not reach the mouse driver"

xdotool key space
for ((i = 0; i < 100; i++)); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "vidcheck did not end after the second key"
wait "$app"
status=$?
app=
[ "$status" -eq 0 ] || fail "vidcheck ended with status $status"
grep -q '^VESA driver version 2\.0 installed' "$work/out" || fail "no version line: $(cat "$work/out")"
grep -q '^Press any key to launch the application\.\.\.$' "$work/out" || fail "no prompt line"
echo "window test passed; screenshots in $shots"
