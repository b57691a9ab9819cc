#!/usr/bin/env bash
# A headless flight over the castle: the start view shows terrain below an
# empty sky, a flight down through the ground ends in an empty frame (only
# back faces are left), and a second run gives the same bytes.
set -euo pipefail
build=$1
cd "$build"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Start view, a turn, a dive straight down through the ground.
{
    echo "0 0 0"
    for i in $(seq 8); do echo "4 0 0"; done
    for i in $(seq 16); do echo "0 -4 0"; done
    for i in $(seq 40); do echo "0 0 2"; done
} >"$tmp/script.txt"

for run in a b; do
    mkdir "$tmp/$run"
    FLY_SCRIPT=$tmp/script.txt FLY_CAPTURE=$tmp/$run ./flyarnd-headless >/dev/null
done

# count_nonzero FILE [OFFSET LENGTH]: pixels of colour other than 0.
count_nonzero() {
    local file=$1 offset=${2:-0} length=${3:-64000}
    head -c $((offset + length)) "$file" | tail -c "$length" | tr -d '\0' | wc -c
}

first=$tmp/a/frame_00000.raw
[ "$(stat -c %s "$first")" -eq 64000 ] || { echo "frame size $(stat -c %s "$first")"; exit 1; }
drawn=$(count_nonzero "$first")
sky=$(count_nonzero "$first" 0 $((320 * 60)))
bottom=$(count_nonzero "$first" $((320 * 199)) 320)
if [ "$drawn" -lt 3000 ] || [ "$drawn" -gt 40000 ] || [ "$sky" -ne 0 ] || [ "$bottom" -lt 100 ]; then
    echo "start view: $drawn pixels drawn, $sky in the top 60 rows, $bottom on the last row"
    exit 1
fi
turned=$tmp/a/frame_00008.raw
if cmp -s "$first" "$turned" || [ "$(count_nonzero "$turned")" -eq 0 ]; then
    echo "the turned view is empty or unchanged"; exit 1
fi
below=$tmp/a/frame_00064.raw
[ "$(count_nonzero "$below")" -eq 0 ] || { echo "below the ground something is drawn"; exit 1; }

for f in "$tmp"/a/*.raw; do
    cmp -s "$f" "$tmp/b/$(basename "$f")" || { echo "$(basename "$f") differs between runs"; exit 1; }
done
echo "render flight: ok"
