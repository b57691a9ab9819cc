#!/usr/bin/env bash
# The sdl backend's real window, through tools/vidcheck (sdl build):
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
vidcheck=$build/tools/vidcheck
xclose=$build/tools/xclose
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

# until_ok SECONDS COMMAND...: retries COMMAND every 0.1 s for up to SECONDS.
until_ok() {
    local tries=$(($1 * 10))
    shift
    for ((i = 0; i < tries; i++)); do
        "$@" 2>/dev/null && return 0
        sleep 0.1
    done
    "$@" # once more, with its messages
}

# ends_ok: the program $app ends within 10 s with status 0.
ends_ok() {
    for ((i = 0; i < 100; i++)); do
        kill -0 "$app" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app" 2>/dev/null && fail "vidcheck did not end: $1"
    wait "$app"
    local status=$?
    app=
    [ "$status" -eq 0 ] || fail "vidcheck ended with status $status"
}

# In a sanitizer build the leak checker would report allocations of the X
# and D-Bus libraries that SDL loads and unloads (it cannot name them, so
# they cannot be suppressed); address and undefined-behaviour checks stay on.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# --- No display: one line on stderr and a non-zero status, no hang.
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 timeout 20 "$vidcheck" </dev/null \
    >"$work/out" 2>"$work/err"
status=$?
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "without a display: status $status"
grep -q '^vidcheck: cannot open a window: ' "$work/err" || fail "without a display: no error line"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "without a display: more than one line on stderr"

if ! command -v Xvfb >/dev/null; then
    echo "window test skipped: Xvfb is not installed"
    exit 0
fi
for tool in xdotool import script; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# Xvfb picks a free display number itself and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
until_ok 10 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(cat "$work/display")
export SDL_VIDEODRIVER=x11
unset WAYLAND_DISPLAY

window_id() { xdotool search --onlyvisible --name '^vidcheck$' 2>/dev/null | head -1 | grep .; }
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
