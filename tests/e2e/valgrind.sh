#!/usr/bin/env bash
# valgrind memcheck over a 200-frame headless flight of the flythrough (the
# start view, turns of several turns in one frame, both buttons, a dive
# through the ground and out below it), over a short soak flight with a
# random world saved and reloaded and over the demo world's build: no read
# of memory never written, no invalid access, no leak. Registered in the
# release build only.
set -euo pipefail
build=$(cd "$1" && pwd)
cd "$build"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
command -v valgrind >/dev/null || { echo "valgrind: not installed (scripts/bootstrap.sh)"; exit 1; }

{
    for i in $(seq 40); do echo "$((i % 7 - 3)) $((i % 5 - 2)) 2"; done
    for i in $(seq 20); do echo "900 -700 3"; done
    for i in $(seq 40); do echo "0 -4 2"; done
    for i in $(seq 60); do echo "0 0 2"; done
    for i in $(seq 40); do echo "-1500 2000 1"; done
} >"$tmp/script.txt"

# memcheck PROGRAM ARGS...: runs it under memcheck, failing on any error.
memcheck() {
    local status=0
    valgrind --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
        --errors-for-leak-kinds=all --track-origins=yes -q "$@" >"$tmp/out" 2>"$tmp/err" ||
        status=$?
    if [ "$status" -ne 0 ] || [ -s "$tmp/err" ]; then
        echo "valgrind: $*: exit status $status"
        head -n 60 "$tmp/err"
        exit 1
    fi
}

FLY_SCRIPT=$tmp/script.txt memcheck ./flyarnd-headless
grep -qE '^200 frames in ' "$tmp/out" || { echo "valgrind: no report line"; cat "$tmp/out"; exit 1; }
memcheck tests/soak 300 5
# Every byte of a built world file is defined.
memcheck tools/worldtool build demo.scene "$tmp/demo.w3d"
echo "valgrind: 200-frame flight, 300-frame soak, demo world build: no error, no leak"
