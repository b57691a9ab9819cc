#!/usr/bin/env bash
# The flythrough's options and host keys in the real window (sdl build),
# under a virtual X server, flown with xdotool, without a terminal:
#  - the default flight is paced to the display's 70 Hz (within 10% over
#    three seconds); --fps 0 draws as fast as it can, many more;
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

cd "$build" # the flythrough reads its data files from the current folder
start_x xdotool

# launch [OPTION...]: starts the flythrough and answers its start-up key
# wait from the window.
launch() {
    ./flyarnd "$@" </dev/null >"$work/out" 2>"$work/err" &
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
# rate: frames a second of the last report, as a whole number.
rate() { awk -v f="$frames" -v s="$seconds" 'BEGIN { printf "%d", f / s }'; }

# --- Pace: 70 Hz by default, unpaced with --fps 0.
launch
sleep 3
finish "the paced flight"
awk -v s="$seconds" 'BEGIN { exit !(s >= 2.9) }' || fail "the paced flight took $seconds s, not 3"
paced=$(rate)
[ "$paced" -ge 63 ] && [ "$paced" -le 77 ] || fail "the window drew $paced frames a second, not 70 (+-10%)"
launch --fps 0
sleep 2
finish "the unpaced flight"
unpaced=$(rate)
[ "$unpaced" -ge $((2 * paced)) ] || fail "--fps 0 drew $unpaced frames a second, against $paced paced"
echo "paced: $paced frames a second; --fps 0: $unpaced"

# --- A bad option: its line and exit 2 before any window.
status=0
./flyarnd --mode 12h </dev/null >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "a bad option: exit status $status, not 2"
grep -qx 'flyarnd: --mode: "12h" is not a display mode (.*); see --help' "$work/err" ||
    fail "a bad option: not its line"
window_of flyarnd >/dev/null && fail "a bad option opened a window"
: >"$work/err"

echo "window options test passed"
