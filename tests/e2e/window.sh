#!/usr/bin/env bash
# The sdl backend's real window, through tests/e2e/helpers/vidcheck (sdl build):
#  - without a display it fails at once with one line, without hanging;
#  - under a virtual X server and without a terminal, the start-up key comes
#    from the window; the picture shows 4:3 and letterboxed (also after
#    resizes), the mouse's button and motion reach the driver, and the next
#    key ends the program;
#  - closing the window counts as a key press;
#  - with a terminal, the keys come from it, are not echoed, no window is
#    shown before the graphics mode, and the terminal is restored at exit.
# Usage: window.sh BUILD_DIR. Skips (exit 0) only when Xvfb is not installed.
set -u
build=$1
vidcheck=$build/tests/vidcheck
xclose=$build/tests/xclose
shots=$build/e2e-window
work=$(mktemp -d)
mkdir -p "$shots"
program=vidcheck

fail() {
    echo "window.sh: $*" >&2
    [ -s "$work/err" ] && sed 's/^/vidcheck stderr: /' "$work/err" >&2
    exit 1
}
. "$(dirname "$0")/x_helpers.sh"

# --- No display: one line on stderr and a non-zero status, no hang.
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 timeout 20 "$vidcheck" </dev/null \
    >"$work/out" 2>"$work/err"
status=$?
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "without a display: status $status"
grep -q '^vidcheck: no display: ' "$work/err" || fail "without a display: no error line"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "without a display: more than one line on stderr"

start_x xdotool import script

window_id() { window_of vidcheck; }
# shows NAME BUTTONS [SX SY]: the window shows the picture with those mouse
# marks; the screenshot is kept as NAME.png.
shows() {
    local name=$1
    shift
    import -window "$wid" -depth 8 "$work/shot.ppm" &&
        "$vidcheck" --check "$work/shot.ppm" "$@" >"$work/check" 2>&1 &&
        import -window "$wid" "$shots/$name.png"
}
why() { cat "$work/check"; }

# --- No terminal: keys, resizes, mouse, from the window.
"$vidcheck" </dev/null >"$work/out" 2>"$work/err" &
app=$!
until_ok 10 window_id >/dev/null || fail "no window appeared for the start-up key wait"
wid=$(window_id)
timeout 10 xdotool windowfocus --sync "$wid" || fail "the window did not take the focus"
xdotool key space # real key events (XTest) to the focused window
until_ok 10 shows start 0 || fail "the picture did not appear: $(why)"

xdotool windowsize "$wid" 1000 600
until_ok 10 shows wide 0 || fail "not letterboxed after a resize: $(why)"
xdotool windowsize "$wid" 600 800
until_ok 10 shows tall 0 || fail "not letterboxed after a resize: $(why)"

xdotool mousemove --window "$wid" 300 400 mousedown 3
until_ok 10 shows button 2 || fail "the right button did not reach the mouse driver: $(why)"
xdotool mouseup 3 mousedown 1
until_ok 10 shows left 1 || fail "the left button did not reach the mouse driver: $(why)"
xdotool mouseup 1
until_ok 10 shows released 0 || fail "the button release did not reach the mouse driver: $(why)"
xdotool mousemove_relative -- 40 -30
until_ok 10 shows moved 0 1 -1 || fail "mouse motion did not reach the mouse driver: $(why)"
xdotool mousemove_relative -- -100 80
until_ok 10 shows moved-back 0 -1 1 || fail "mouse motion did not reach the mouse driver: $(why)"

xdotool key space
ends_ok "after the second key"
grep -q '^VESA driver version 2\.0 installed (.*)$' "$work/out" || fail "no version line"
grep -q '^Press any key to launch the application\.\.\.$' "$work/out" || fail "no prompt line"

# --- Closing the window answers the start-up wait and then ends the program.
"$vidcheck" </dev/null >"$work/out" 2>"$work/err" &
app=$!
until_ok 10 window_id >/dev/null || fail "no window appeared for the start-up key wait"
wid=$(window_id)
"$xclose" "$wid"
until_ok 10 shows closed-start 0 || fail "closing the window did not answer the key wait: $(why)"
"$xclose" "$wid"
ends_ok "after its window was closed"

# --- A terminal (a pty from script): keys from it, no echo, restored after.
mkfifo "$work/keys"
exec 4<>"$work/keys"
script -qfec "'$vidcheck' && stty -a" /dev/null <"$work/keys" >"$work/tty" 2>"$work/err" &
app=$!
until_ok 10 grep -q 'Press any key' "$work/tty" || fail "no prompt on the terminal"
sleep 0.3
window_id >/dev/null && fail "a window is shown in text mode although a terminal gives the keys"
printf '#' >&4
until_ok 10 window_id >/dev/null || fail "no window after a key from the terminal"
wid=$(window_id)
until_ok 10 shows terminal 0 || fail "the picture did not appear: $(why)"
printf '%%' >&4
ends_ok "after the second key from the terminal"
exec 4>&-
grep -q '[#%]' "$work/tty" && fail "the terminal echoed the keys: $(cat "$work/tty")"
grep -Eq '(^| )icanon( |$)' "$work/tty" && grep -Eq '(^| )echo( |$)' "$work/tty" ||
    fail "the terminal was not restored: $(cat "$work/tty")"

echo "window test passed; screenshots in $shots"
