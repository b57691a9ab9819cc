#!/usr/bin/env bash
# The flythrough's options in the headless build:
#  - --help prints the usage on standard output and exits 0; a bad option or
#    value gives one line naming it and "see --help" on standard error and
#    exit 2, and the display mode never changes;
#  - --data reads the data files from another folder, --view with the
#    program's own start view and --mode 13h draw the frames of no options,
#    another --view and --mode draw other frames, VBE modes at their size;
#  - --fps N paces the headless flight (it takes at least its frames' time)
#    without changing its frames;
#  - --record writes the lines the flight read, headed by the options that
#    replay it; --gif decodes to frames of the flight, byte for byte through
#    the palette: at 70 Hz every second one (each delay 2/100 s or more, at
#    the flight's pace), at --fps 50 every one; a file that cannot be
#    created is refused before the display changes, one that cannot be
#    written ends the program with its line, and a flight that ends in an
#    error leaves neither file behind;
#  - the README's animated picture is what scripts/flight-gif.sh makes of
#    the committed flight.
# Usage: options.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=86
fail() {
    echo "options.sh: $*" >&2
    exit 1
}
here=$(cd "$(dirname "$0")" && pwd)
cd "$build"
fly() { FLY_MODES=$tmp/modes ./flyarnd-headless "$@"; }
. "$here/gif_check.sh"

# --- --help, and refusals before the display changes.
rm -f "$tmp/modes"
fly --help >"$tmp/out" 2>"$tmp/err" || fail "--help: exit status $?"
grep -q '^usage: flyarnd-headless \[OPTION\.\.\.\]$' "$tmp/out" || fail "--help: no usage line"
[ -s "$tmp/err" ] && fail "--help: something on standard error"
[ -e "$tmp/modes" ] && fail "--help: the display mode changed"

refusals=(
    "--frobnicate"
    "--mode 12h"
    "--mode"
    "--view 0 -600 0"
    "--view 0 -600 0 0 300 0"
    "--fps fast"
    "--data $tmp/none"
    "--data $build/porsh.pcx"
    "extra"
)
for args in "${refusals[@]}"; do
    status=0
    # shellcheck disable=SC2086 # the case is a list of words
    fly $args >"$tmp/out" 2>"$tmp/err" || status=$?
    [ "$status" -eq 2 ] || fail "$args: exit status $status, not 2"
    [ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "$args: not one line: $(cat "$tmp/err")"
    first=${args%% *}
    grep -Eq "^flyarnd-headless: (\"$first\"|$first): .*; see --help$" "$tmp/err" ||
        fail "$args: the line does not name it: $(cat "$tmp/err")"
    [ -s "$tmp/out" ] && fail "$args: something on standard output"
    [ -e "$tmp/modes" ] && fail "$args: the display mode changed"
done

# --- The frames of the options.
printf '0 0 0\n12 -9 2\n-3 4 2\n0 0 1\n' >"$tmp/script"
# frames NAME [OPTION...]: flies the script from the build folder into
# $tmp/NAME (raw frames) and checks that it ends in text mode.
frames() {
    local name=$1
    shift
    mkdir "$tmp/$name"
    rm -f "$tmp/modes"
    FLY_SCRIPT=$tmp/script FLY_CAPTURE=$tmp/$name fly "$@" >/dev/null ||
        fail "$name: the flight failed"
    [ "$(tail -n 1 "$tmp/modes")" = 3 ] || fail "$name: the display is not back in text mode"
}
frames plain
frames same --mode 13h --view 0 -600 0 0 0 0
diff -r "$tmp/plain" "$tmp/same" >/dev/null || fail "the default --mode and --view changed the frames"
mkdir "$tmp/elsewhere"
(cd "$tmp/elsewhere" && FLY_SCRIPT=$tmp/script FLY_CAPTURE=$tmp/elsewhere \
    "$build/flyarnd-headless" --data "$build" >/dev/null) || fail "--data: the flight failed"
diff -r "$tmp/plain" "$tmp/elsewhere" >/dev/null || fail "--data drew other frames"
frames moved --view 0 -500 -300 10 20 0
cmp -s "$tmp/plain/frame_00000.raw" "$tmp/moved/frame_00000.raw" && fail "--view did not move the camera"
frames vbe --mode 103h
[ "$(stat -c %s "$tmp/vbe/frame_00000.raw")" -eq $((800 * 600)) ] || fail "--mode 103h is not 800x600"
grep -qx 103 "$tmp/modes" || fail "--mode 103h did not set mode 103h"

printf '0 0 2\n%.0s' {1..26} >"$tmp/script"
frames unpaced
frames paced --fps 50
diff -r "$tmp/unpaced" "$tmp/paced" >/dev/null || fail "--fps changed the frames"
FLY_SCRIPT=$tmp/script fly --fps 50 >"$tmp/out"
read -r _ _ _ seconds _ < <(tail -n 1 "$tmp/out")
awk -v s="$seconds" 'BEGIN { exit !(s >= 0.45) }' || fail "--fps 50: 26 frames in $seconds s"

# --- --record and --gif.
# Forward every frame, turning a little: every frame differs.
for ((i = 0; i < 41; i++)); do echo "$((i % 3 - 1)) $((i % 5 - 2)) 2"; done >"$tmp/script"
mkdir "$tmp/png"
rm -f "$tmp/modes"
FLY_SCRIPT=$tmp/script FLY_PNG=$tmp/png fly --view 0 -550 -400 3 0 0 --record "$tmp/flight.txt" \
    --gif "$tmp/flight.gif" >/dev/null || fail "--record and --gif: the flight failed"
diff <(grep -v '^#' "$tmp/flight.txt") "$tmp/script" >/dev/null || fail "--record: not the lines the flight read"
grep -qx "# FLY_SCRIPT=$tmp/flight.txt ./flyarnd-headless --mode 13h --view 0 -550 -400 3 0 0" \
    "$tmp/flight.txt" || fail "--record: no replay line: $(head -n 3 "$tmp/flight.txt")"
gif_frames "$tmp/flight.gif" "$tmp/png" "$tmp" || fail "--gif: not the flight's frames: $gif_of"
[ "$gif_of" = "$(seq -s ' ' 0 2 40)" ] || fail "--gif at 70 Hz: not every second frame: $gif_of"
delays=$(identify -format '%T ' "$tmp/flight.gif")
for d in $delays; do [ "$d" -ge 2 ] || fail "--gif: a delay of $d/100 s: $delays"; done
total=$(($(echo "$delays" | tr ' ' '+')0))
[ "$total" -ge 57 ] && [ "$total" -le 62 ] || fail "--gif: 41 frames at 70 Hz last $total/100 s"

rm -rf "$tmp/png" && mkdir "$tmp/png"
FLY_SCRIPT=$tmp/script FLY_PNG=$tmp/png fly --fps 50 --gif "$tmp/every.gif" >/dev/null ||
    fail "--gif --fps 50: the flight failed"
gif_frames "$tmp/every.gif" "$tmp/png" "$tmp" && [ "$gif_count" -eq 41 ] ||
    fail "--gif at 50 Hz: not every frame of the flight: $gif_of"

for option in --record --gif; do
    rm -f "$tmp/modes"
    status=0
    fly $option "$tmp/no/such/file" >"$tmp/out" 2>"$tmp/err" || status=$?
    [ "$status" -eq 1 ] && grep -qx "flyarnd-headless: $tmp/no/such/file: No such file or directory" "$tmp/err" ||
        fail "$option into a missing folder: status $status, $(cat "$tmp/err")"
    [ -e "$tmp/modes" ] && fail "$option into a missing folder: the display mode changed"
    printf '1 2 3\nbad\n' >"$tmp/bad"
    FLY_SCRIPT=$tmp/bad fly $option "$tmp/left" >/dev/null 2>&1 && fail "a bad flight script was flown"
    [ -e "$tmp/left" ] && fail "$option: a flight that failed left its file"
done

# A record that cannot be written ends the flight with its line and exit 1;
# a device named as the file is never removed.
if [ -c /dev/full ]; then
    for option in --record --gif; do
        status=0
        FLY_SCRIPT=$tmp/script fly $option /dev/full >/dev/null 2>"$tmp/err" || status=$?
        [ "$status" -eq 1 ] && [ "$(wc -l <"$tmp/err")" -eq 1 ] &&
            grep -q "^flyarnd-headless: /dev/full: " "$tmp/err" ||
            fail "$option /dev/full: status $status, $(cat "$tmp/err")"
        [ -c /dev/full ] || fail "$option /dev/full removed the device"
    done
fi

# --- The README's animated picture.
root=$(cd "$here/../.." && pwd)
"$root/scripts/flight-gif.sh" "$root/docs/flight-castle.txt" "$tmp/readme.gif" "$build" >/dev/null ||
    fail "scripts/flight-gif.sh failed"
cmp -s "$tmp/readme.gif" "$root/docs/flythrough.gif" ||
    fail "docs/flythrough.gif is not what scripts/flight-gif.sh makes of docs/flight-castle.txt; run it again"

echo "options test passed"
