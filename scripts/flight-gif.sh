#!/usr/bin/env bash
# Makes an animated GIF of a recorded flight with the headless flythrough:
# a file that --record wrote, or any flight script whose head has the line
# "# FLY_SCRIPT=... flyarnd-headless OPTIONS" that replays it.
#   scripts/flight-gif.sh FLIGHT OUT.gif [BUILD_DIR]
# Without BUILD_DIR it builds build/ first (as run.sh does) and flies there.
set -euo pipefail
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "flight-gif.sh: usage: scripts/flight-gif.sh FLIGHT OUT.gif [BUILD_DIR]" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
# The flight is read twice (its replay line, then the frames): a file.
if [ ! -f "$1" ] || [ ! -r "$1" ]; then
    why="Permission denied"
    [ -f "$1" ] || why="not a file to read twice (a flight is replayed from a file)"
    [ ! -d "$1" ] || why="Is a directory"
    [ -e "$1" ] || why="No such file or directory"
    echo "flight-gif.sh: $1: $why" >&2
    exit 1
fi
flight=$(realpath "$1")
out=$(realpath -m "$2")
# The GIF may not take the flight's place (a link to it is the flight too).
if [ "$flight" = "$out" ] || [ "$flight" -ef "$out" ]; then
    echo "flight-gif.sh: $2: is the flight $1 itself; name another file for the GIF" >&2
    exit 1
fi
if [ $# -eq 3 ]; then
    build=$(cd "$3" && pwd)
else
    "$root/scripts/bootstrap.sh"
    "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release
    build=$root/build
fi
# The replay line's words as the shell reads them (xargs takes its quotes;
# the line is never run): FLY_SCRIPT=..., the program, then its options.
replay=$(sed -n 's/^# \(FLY_SCRIPT=.*\)/\1/p' "$flight" | head -n 1)
words=()
[ -z "$replay" ] || mapfile -d '' words < <(printf '%s' "$replay" | xargs printf '%s\0' 2>/dev/null || true)
if [ ${#words[@]} -lt 2 ] || [[ ${words[1]} != *flyarnd-headless ]]; then
    echo "flight-gif.sh: $1: no line \"# FLY_SCRIPT=... flyarnd-headless OPTIONS\" says how to replay it" >&2
    exit 1
fi
cd "$build" # where the data files are
FLY_SCRIPT=$flight ./flyarnd-headless "${words[@]:2}" --gif "$out" >/dev/null
echo "$2: $(identify "$out" | wc -l) images, $(stat -c %s "$out") bytes"
