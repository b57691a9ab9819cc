#!/usr/bin/env bash
# The flythrough draws exactly one frame per flight-script line, prints only
# its own lines on standard output, and reports a finite rate.
set -euo pipefail
build=$1
cd "$build"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# check_run LINES: flies a script of LINES frames and checks the report.
check_run() {
    local n=$1 script=$tmp/script.txt
    : >"$script"
    echo "# a comment and a blank line are not frames" >>"$script"
    echo >>"$script"
    for ((i = 0; i < n; i++)); do echo "3 -1 $((i % 4))" >>"$script"; done
    local status=0
    FLY_SCRIPT=$script ./flyarnd-headless >"$tmp/out" 2>"$tmp/err" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "flyarnd-headless exited with $status"; cat "$tmp/err"; exit 1
    fi
    local report
    report=$(tail -n 1 "$tmp/out")
    if ! [[ $report =~ ^$n\ frames\ in\ +[0-9]+\.[0-9]{3}\ seconds\;\ FPS=[0-9]+\.[0-9]{6}$ ]]; then
        echo "unexpected report line: '$report'"; exit 1
    fi
    # Nothing else on standard output but the video start's two lines.
    if grep -v -e '^VESA driver version [0-9]*\.[0-9]* installed (.*)$' \
            -e '^Press any key to launch the application\.\.\.$' "$tmp/out" | grep -vqxF "$report"; then
        echo "unexpected output:"; cat "$tmp/out"; exit 1
    fi
}

# A script line that is not three integers of the int range is refused with
# one line naming the script and the line.
check_refused() {
    local script=$tmp/bad.txt status=0
    printf '0 0 0\n%s\n' "$1" >"$script"
    FLY_SCRIPT=$script ./flyarnd-headless >"$tmp/out" 2>"$tmp/err" || status=$?
    if [ "$status" -eq 0 ] || ! grep -qx "flyarnd-headless: $script: line 2: .*" "$tmp/err" ||
        [ "$(wc -l <"$tmp/err")" -ne 1 ]; then
        echo "script line '$1' was not refused properly (status $status):"; cat "$tmp/err"; exit 1
    fi
}

check_refused "1 2"
check_refused "1 2 3 4"
check_refused "99999999999 0 0"
check_refused "left 0 0"
check_run 10
check_run 0
check_run 1
echo "frames: ok"
