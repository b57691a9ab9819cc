#!/usr/bin/env bash
# The explorer (--explore, sdl build) in a real window under a virtual X
# server, flown with xdotool, without a terminal:
#  - before the first key the window shows the text screen with the prompt;
#  - W held for two seconds flies --speed units a second for as long as the
#    program saw it held (within 5 %, at --fps 30, 70 and 0; read from the
#    status line of an F12 screenshot and the flight's record); the status
#    line's numbers, given to the headless build as --view, draw that
#    frame again;
#  - losing the focus pauses the flight, P goes on;
#  - F1's help shows in an F12 screenshot; after Ctrl+F10 a click takes
#    the pointer back; arrows, F1, P and letters do
#    not end the flight, Esc does, with the
#    report line, which the window shows until a key, and status 0;
#  - the flight recorded in the window (--record) replays headless to its
#    last frame exactly.
# Usage: window_explore.sh BUILD_DIR. Skips (exit 0) only when Xvfb is not
# installed.
set -u
build=$(cd "$1" && pwd)
text=$build/tests/frametext
work=$(mktemp -d)
program=flyarnd

fail() {
    echo "window_explore.sh: $*" >&2
    [ -s "$work/err" ] && sed 's/^/flyarnd stderr: /' "$work/err" >&2
    exit 1
}
. "$(dirname "$0")/x_helpers.sh"
start_x xdotool import xmessage
cd "$work" # F12 writes its screenshots here

# lit: the share of light pixels in the top eighth of the window's picture.
lit() {
    import -window "$wid" -depth 8 "$work/prompt.png" &&
        convert "$work/prompt.png" -crop 100%x12%+0+0 -threshold 50% -format '%[fx:mean]' info:
}
# newest: the newest F12 screenshot, once there is one more than $1.
shots() { find . -maxdepth 1 -name 'flyarnd-*.png' | wc -l; }
newest() { [ "$(shots)" -gt "$1" ] && find . -maxdepth 1 -name 'flyarnd-*.png' | sort | tail -n 1; }
screenshot() {
    local before
    before=$(shots)
    xdotool key F12
    until_ok 10 newest "$before" >/dev/null || fail "F12 wrote no screenshot"
    newest "$before"
}

# ends_with_text_ok WHAT: after Esc the window shows the text screen, the
# report line at its foot, until a key; then the program ends with status 0.
ends_with_text_ok() {
    until_ok 10 report_shown || fail "the window shows no report line after $1"
    xdotool key space
    ends_ok "$1"
}
# report_shown: whether, with the report line written, the window shows a
# text screen: a few light pixels of text on black, not a frame.
report_shown() {
    kill -0 "$app" 2>/dev/null || return 1
    import -window "$wid" -depth 8 "$work/end.png" 2>/dev/null || return 1
    tail -n 1 "$work/out" | grep -q ' frames in ' || return 1
    local mean
    mean=$(convert "$work/end.png" -threshold 50% -format '%[fx:mean]' info:)
    awk -v m="$mean" 'BEGIN { exit !(m > 0 && m < 0.05) }'
}

# fly FPS [OPTIONS...]: starts the explorer at FPS and answers its prompt.
fly() {
    local fps=$1
    shift
    "$build/flyarnd" --data "$build" --explore --fps "$fps" --no-floor --speed 500 \
        --view 0 -600 -700 0 0 0 "$@" </dev/null >"$work/out" 2>"$work/err" &
    app=$!
    until_ok 20 window_of flyarnd >/dev/null || fail "no window appeared for the prompt"
    wid=$(window_of flyarnd)
    timeout 20 xdotool windowfocus --sync "$wid" || fail "the window did not take the focus"
    until_ok 10 test "$(lit)" != 0 || fail "the window shows no prompt before the first key"
    xdotool key space
    sleep 0.5
}

# held_w: holds W for two seconds, then shows the status line and returns
# the z it reads there.
held_w() {
    xdotool keydown w
    sleep 2
    xdotool keyup w
    xdotool key Tab
    sleep 0.3
    local shot
    shot=$(screenshot)
    cp "$shot" "$work/status-$fps.png"
    "$text" "$shot" 4 4 52 2 | sed -n 2p | awk '{print $4}'
}

declare -A z
for fps in 30 0 70; do
    fly "$fps" --record "$work/flight-$fps.txt"
    z[$fps]=$(held_w)
    if [ "$fps" = 0 ]; then
        # Another window takes the focus: the flight pauses, until P.
        xmessage -geometry +1150+900 other 2>/dev/null &
        other=$!
        until_ok 20 window_of xmessage >/dev/null || fail "the second window did not appear"
        timeout 20 xdotool windowfocus --sync "$(window_of xmessage)" || fail "no focus for xmessage"
        sleep 0.3
        timeout 20 xdotool windowfocus --sync "$wid" || fail "the window did not take the focus back"
        sleep 0.3
        "$text" "$(screenshot)" 4 4 52 1 | grep -q 'paused$' || fail "losing the focus did not pause"
        xdotool key p
        sleep 0.3
        "$text" "$(screenshot)" 4 4 52 1 | grep -q 'paused' && fail "P did not go on"
        kill "$other"
        other=
    fi
    [ "$fps" = 70 ] || {
        xdotool key Escape
        ends_with_text_ok "Esc at --fps $fps"
        continue
    }
    xdotool key F1
    sleep 0.3
    heading=$("$text" "$(screenshot)" 103 36 19 1)
    [ "$heading" = "The explorer's keys" ] || fail "no help in the F12 screenshot after F1: $heading"
    # Ctrl+F10 lets the pointer go; a click in the window takes it back.
    xdotool key ctrl+F10
    sleep 0.3
    xdotool mousemove 1270 1010
    xdotool getmouselocation --shell | grep -qx "WINDOW=$wid" && fail "Ctrl+F10 kept the pointer"
    xdotool mousemove --window "$wid" 300 300 click 1
    sleep 0.3
    xdotool mousemove 1270 1010
    xdotool getmouselocation --shell | grep -qx "WINDOW=$wid" || fail "a click did not take the pointer back"
    xdotool key Up Down Left Right F1 p p x 1 Home Tab
    sleep 4 # the hint of the first seconds is gone
    kill -0 "$app" 2>/dev/null || fail "arrows, F1, P or letters ended the flight"
    last=$(screenshot)
    sleep 0.3
    xdotool key Escape
    ends_with_text_ok "Esc"
    grep -q '^Press any key to launch the application\.\.\.$' "$work/out" || fail "no prompt line"
    tail -n 1 "$work/out" | grep -Eq '^[1-9][0-9]* frames in +[0-9]+\.[0-9]{3} seconds; FPS=' ||
        fail "no report line: $(tail -n 1 "$work/out")"
    [ -s "$work/err" ] && grep -v 'screenshot' "$work/err" | grep -q . && fail "something on standard error"
done

# How long the program saw W held: the steps of the recorded frames that
# found it held (X and the machine's load set that, not the explorer); the
# distance must be the speed's for that time.
for fps in 30 0 70; do
    held=$(awk '!/^#/ { for (i = 4; i < NF; i++) if ($i == "t") t = $(i + 1)
                        h = 0
                        for (i = 4; i <= NF; i++)
                            if ($i == "h") h = 1
                            else if ($i == "k" || $i == "t") h = 0
                            else if (h && $i == 119) s += t }
                END { printf "%.3f", s / 1e6 }' "$work/flight-$fps.txt")
    awk -v z="${z[$fps]}" -v held="$held" 'BEGIN { d = z + 700; want = 500 * held
        exit !(held > 1.8 && held < 2.4 && d > 0.95 * want && d < 1.05 * want) }' ||
        fail "--fps $fps: W held for $held s at 500 a second flew to z \"${z[$fps]}\" from -700"
    echo "--fps $fps: W held for $held s, flew $(awk -v z="${z[$fps]}" 'BEGIN { print z + 700 }')"
done

# The status line's view, given to the headless build, draws the frame of
# the screenshot again: all of it below the status line, whose rate is the
# window's own.
view=$("$text" "$work/status-70.png" 4 4 52 2 | sed -n 2p)
echo "0 0 0 k 9" >"$work/tab.txt"
mkdir "$work/again"
# shellcheck disable=SC2086 # the view is a list of words
ASAN_OPTIONS=$asan_options FLY_SCRIPT=$work/tab.txt FLY_PNG=$work/again \
    "$build/flyarnd-headless" --data "$build" --explore --no-floor --speed 500 $view >/dev/null ||
    fail "the headless build refused $view"
below() { convert "$1" -crop 320x176+0+24 +repage "$2"; }
below "$work/status-70.png" "$work/window-below.png"
below "$work/again/frame_00000.png" "$work/again-below.png"
[ "$(compare -metric AE "$work/window-below.png" "$work/again-below.png" null: 2>&1)" = 0 ] ||
    fail "$view does not draw the window's frame again"

# The recorded flight, replayed headless: its last frame is the last
# screenshot of the window.
mkdir "$work/replay"
replay=$(sed -n 's/^# \(FLY_SCRIPT=.*flyarnd-headless .*\)/\1/p' "$work/flight-70.txt")
[ -n "$replay" ] || fail "the record does not say how to replay it"
# The replay line as written, pasted where the flight was flown.
ASAN_OPTIONS=$asan_options FLY_PNG=$work/replay bash -c "$replay" >/dev/null 2>"$work/err" ||
    fail "the replay failed: $replay"
final=$(find "$work/replay" -name 'frame_*.png' | sort | tail -n 1)
[ "$(compare -metric AE "$final" "$last" null: 2>&1)" = 0 ] ||
    fail "the replay's last frame is not the window's: $(compare -metric AE "$final" "$last" null: 2>&1)"
echo "window explorer test passed"
