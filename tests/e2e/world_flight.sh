#!/usr/bin/env bash
# The flythrough over a world file (--world): the demo world flown along
# its committed flight from the start that --world gives, the same frames
# run after run; --view moves the start. Malformed world files, and one
# whose polygon names a texture without a tile, end the program with one
# line "flyarnd-headless: FILE: reason" and exit 1 before the display mode changes.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=86
export UBSAN_OPTIONS=${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}exitcode=86
fail() { echo "world_flight: $*"; exit 1; }
cd "$build"

# The demo flight, twice; a level start from --view gives another first frame.
flight=$source_dir/bench/flights/demo.txt
frames=$(grep -cv '^#' "$flight")
for run in a b; do
    mkdir "$tmp/$run"
    FLY_SCRIPT=$flight FLY_CAPTURE=$tmp/$run ./flyarnd-headless --world demo.w3d >"$tmp/out"
    grep -qE "^$frames frames in " "$tmp/out" || fail "no report of $frames frames: $(tail -n 1 "$tmp/out")"
done
for f in "$tmp"/a/*.raw; do
    cmp -s "$f" "$tmp/b/$(basename "$f")" || fail "$(basename "$f") differs between runs"
done
printf '0 0 0\n' >"$tmp/one.txt"
mkdir "$tmp/view"
FLY_SCRIPT=$tmp/one.txt FLY_CAPTURE=$tmp/view ./flyarnd-headless --world demo.w3d \
    --view -25 -600 0 0 0 0 >/dev/null
! cmp -s "$tmp/view/frame_00000.raw" "$tmp/a/frame_00000.raw" || fail "--view did not move the start"
echo "demo flight: $frames frames, the same in both runs"

# refused FILE PATTERN: --world FILE ends with one line and exit 1, nothing
# on standard output, no display mode set.
refused() {
    local status=0
    rm -f "$tmp/modes"
    FLY_SCRIPT=$tmp/one.txt FLY_MODES=$tmp/modes ./flyarnd-headless --world "$1" \
        >"$tmp/out" 2>"$tmp/err" || status=$?
    [ "$status" -eq 1 ] || fail "$1: exit status $status, expected 1"
    [ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -qE "^flyarnd-headless: $1: $2\$" "$tmp/err" ||
        fail "$1: standard error is not one line 'flyarnd-headless: $1: $2': $(head -c 500 "$tmp/err")"
    [ ! -s "$tmp/out" ] || fail "$1: standard output: $(head -c 200 "$tmp/out")"
    [ ! -e "$tmp/modes" ] || fail "$1: the display mode changed"
    echo "refused: $(cat "$tmp/err")"
}

# put32 FILE OFFSET VALUE: a little-endian 32-bit field of a file.
put32() {
    local v=$(($3 & 0xFFFFFFFF)) bytes="" i
    for i in 0 1 2 3; do bytes+="\\x$(printf %02x $(((v >> (8 * i)) & 255)))"; done
    printf "$bytes" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# A world of one cube (462 bytes): counts at 40 and 44, the first polygon
# at 336, the last corner at 457; then the loader's malformed cases.
printf 'cube 2\n' >"$tmp/cube.scene"
tools/worldtool build "$tmp/cube.scene" "$tmp/cube.w3d"
cases=(
    "0 -1|object count -1 is negative"
    "0 2|object 1: the file ends within the transform"
    "0 2147483647|object count 2147483647 does not fit in the 458 bytes left"
    "40 -1|object 0: vertex count -1 is negative"
    "40 9|object 0: 6 polygons do not fit in the 90 bytes behind the vertices"
    "44 7|object 0: polygon 6: the file ends within the corner count"
    "336 2|object 0: polygon 0: 2 corners, at least 3 needed"
    "336 1073741824|object 0: polygon 0: the file ends within the 1073741824 corners"
    "340 8|object 0: polygon 0: corner 0 is vertex 8, outside the object's 8 vertices"
    "457 -1|object 0: polygon 5: corner 3 is vertex -1, outside the object's 8 vertices"
)
n=0
for entry in "${cases[@]}"; do
    IFS='|' read -r patch reason <<<"$entry"
    n=$((n + 1))
    cp "$tmp/cube.w3d" "$tmp/bad$n.w3d"
    put32 "$tmp/bad$n.w3d" $patch
    refused "$tmp/bad$n.w3d" "$reason"
done
head -c 100 "$tmp/cube.w3d" >"$tmp/cut.w3d"
refused "$tmp/cut.w3d" "object 0: 8 vertices do not fit in the 52 bytes left"
# The texture byte of the first polygon: 15, one past the last tile.
cp "$tmp/cube.w3d" "$tmp/tile.w3d"
printf '\x0f' | dd of="$tmp/tile.w3d" bs=1 seek=356 conv=notrunc status=none
refused "$tmp/tile.w3d" "object 0, polygon 0: texture 15 has no tile \\(the texture set has 15, 0 to 14\\)"
refused "$tmp/none.w3d" "No such file or directory"
refused "$tmp" "Is a directory"
echo "world_flight: ok"
