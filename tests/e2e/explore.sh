#!/usr/bin/env bash
# The explorer (--explore) in the headless build:
#  - W held for two seconds of frames flies --speed x 2 units at --fps 30
#    and 70, read back from the status line in the last frame;
#  - the status line's numbers given to --view draw that frame again, byte
#    for byte;
#  - a flight recorded with --record (keys, mouse, wheel, time steps)
#    replays to the same frames; a script of the mouse alone still flies;
#  - Esc and q end the flight, arrows, F1, P and letters do not;
#  - F1 shows the help; flying upward or off the map no frame is one colour;
#  - the floor keeps the camera above the ground, --no-floor does not.
# Usage: explore.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "explore.sh: $*" >&2
    exit 1
}
cd "$build"
text=tests/frametext

# lines N FIELDS: N script lines "0 0 0 FIELDS".
lines() { for _ in $(seq "$1"); do echo "0 0 0 $2"; done; }

# fly SCRIPT FOLDER ARGS...: the explorer's flight of SCRIPT, its frames as
# PNG in FOLDER; the report line on standard output.
fly() {
    local script=$1 folder=$2
    shift 2
    rm -rf "$folder" && mkdir -p "$folder"
    FLY_SCRIPT=$script FLY_PNG=$folder ./flyarnd-headless --explore "$@" | tail -n 1
}
last() { find "$1" -name 'frame_*.png' | sort | tail -n 1; }
status() { "$text" "$(last "$1")" 4 4 52 2 | sed -n 2p; }

# --- Distance a second at two frame rates: 2 s of W, Tab on the last frame.
for fps in 30 70; do
    { lines $((2 * fps)) "h 119"; echo "0 0 0 k 9"; } >"$tmp/w.txt"
    fly "$tmp/w.txt" "$tmp/w$fps" --fps "$fps" --view 0 -600 -700 0 0 0 --speed 500 >/dev/null
    view=$(status "$tmp/w$fps")
    z=$(echo "$view" | awk '{print $4}')
    awk -v z="$z" 'BEGIN { d = z + 700; exit !(d > 950 && d < 1050) }' ||
        fail "--fps $fps: 2 s of W at 500 a second flew to z $z ($view)"
done

# --- The status line's view draws its frame again.
view=$(status "$tmp/w70")
echo "0 0 0 k 9" >"$tmp/tab.txt"
# shellcheck disable=SC2086 # the view is a list of words
fly "$tmp/tab.txt" "$tmp/again" $view --speed 500 >/dev/null
cmp -s "$(last "$tmp/w70")" "$(last "$tmp/again")" || fail "$view does not draw its frame again"

# --- Record and replay: keys, mouse and uneven steps.
{
    echo "5 -3 0 t 16000 h 119 k 9"
    lines 20 "t 9000 h 100 1066"
    echo "-40 10 2 t 30000 k 315 43"
    echo "0 0 65026 t 8000" # the wheel two notches up, the right button
    lines 20 "t 14000 h 114 298"
    echo "3 3 1 t 5000 k 112"
    echo "3 3 1 t 5000"
    echo "0 0 0 t 5000 k 112 328"
} >"$tmp/keys.txt"
mkdir -p "$tmp/a" "$tmp/b"
FLY_SCRIPT=$tmp/keys.txt FLY_CAPTURE=$tmp/a ./flyarnd-headless --explore --record "$tmp/rec.txt" \
    >/dev/null
grep -q '^# FLY_SCRIPT=.*[ /]flyarnd-headless .* --explore --speed 600 ' "$tmp/rec.txt" ||
    fail "the record does not say how to replay it"
grep -q '^-40 10 2 t 30000 k 315 43$' "$tmp/rec.txt" || fail "the record lacks a frame's keys"
FLY_SCRIPT=$tmp/rec.txt FLY_CAPTURE=$tmp/b ./flyarnd-headless --explore >/dev/null
[ "$(find "$tmp/a" -name 'frame_*' | wc -l)" -eq 46 ] || fail "the keyed flight did not draw 46 frames"
grep -q '^0 0 65026 t 8000' "$tmp/rec.txt" || fail "the record lacks the wheel"
diff -r "$tmp/a" "$tmp/b" >/dev/null || fail "the recorded flight does not replay to its frames"
echo "2 0 2" >"$tmp/mouse.txt"
out=$(FLY_SCRIPT=$tmp/mouse.txt ./flyarnd-headless --explore | tail -n 1)
[[ "$out" == "1 frames in "* ]] || fail "a script of the mouse alone: $out"

# --- Which keys end the flight.
for key in 328 336 331 333 315 316 112 9 97 119 32 13; do
    { echo "0 0 0 k $key"; echo "0 0 0"; } >"$tmp/k.txt"
    out=$(FLY_SCRIPT=$tmp/k.txt ./flyarnd-headless --explore | tail -n 1)
    [[ "$out" == "2 frames in "* ]] || fail "key $key ended the flight: $out"
done
for key in 27 113; do
    { echo "0 0 0"; echo "0 0 0 k $key"; echo "0 0 0"; } >"$tmp/k.txt"
    out=$(FLY_SCRIPT=$tmp/k.txt ./flyarnd-headless --explore | tail -n 1)
    [[ "$out" == "1 frames in "* ]] || fail "key $key did not end the flight: $out"
done

# --- F1's help, in the frame.
echo "0 0 0 k 315" >"$tmp/f1.txt"
fly "$tmp/f1.txt" "$tmp/help" >/dev/null
heading=$("$text" "$(last "$tmp/help")" 103 36 19 1)
[ "$heading" = "The explorer's keys" ] || fail "F1 shows no help: \"$heading\""

# --- Up and away, off the map and off the demo world: never a frame of
# one colour.
{ lines 140 "h 114 119 298"; lines 70 "h 119"; } >"$tmp/up.txt"
{ lines 70 "h 298 114"; echo "0 -200 0"; lines 100 "h 298 119"; echo "0 400 0"; lines 70 "h 119"; } >"$tmp/off.txt"
fly "$tmp/up.txt" "$tmp/up" --no-floor >/dev/null
fly "$tmp/off.txt" "$tmp/off" --world demo.w3d >/dev/null
# (The rows above the hint of the first seconds, which has colours of its own.)
for png in "$tmp"/up/frame_*0.png "$tmp"/off/frame_*0.png; do
    colours=$(convert "$png" -crop 320x176+0+0 +repage -format %k info:)
    [ "$colours" -gt 1 ] || fail "$(basename "$png") is one colour"
done

# --- The floor: 3 s of F from 600 above the ground stops above it.
{ lines 210 "h 102"; echo "0 0 0 k 9"; } >"$tmp/down.txt"
fly "$tmp/down.txt" "$tmp/down" >/dev/null
y=$(status "$tmp/down" | awk '{print $3}')
awk -v y="$y" 'BEGIN { exit !(y < -40) }' || fail "the floor let the camera down to y $y"
fly "$tmp/down.txt" "$tmp/down" --no-floor >/dev/null
y=$(status "$tmp/down" | awk '{print $3}')
awk -v y="$y" 'BEGIN { exit !(y > 1190 && y < 1210) }' ||
    fail "--no-floor: 3 s of F flew to y $y, not 1200"
echo "explore.sh: ok"
