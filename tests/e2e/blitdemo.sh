#!/usr/bin/env bash
# The blit demo draws one frame in mode 13h, with its own bitmap or with an
# image file, and in a VBE mode; a refused mode or a missing image gives one
# error line naming it and a non-zero status.
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
demo=$build/tools/blitdemo-headless

# run NAME SIZE ARGS...: one frame of SIZE bytes, only the start-up lines on
# standard output, nothing on standard error.
run() {
    local name=$1 size=$2
    shift 2
    mkdir "$tmp/$name"
    FLY_CAPTURE="$tmp/$name" "$demo" "$@" >"$tmp/$name.out" 2>"$tmp/$name.err" ||
        { echo "$name: status $?"; cat "$tmp/$name.err"; exit 1; }
    [ "$(stat -c %s "$tmp/$name/frame_00000.raw")" -eq "$size" ] &&
        [ ! -e "$tmp/$name/frame_00001.raw" ] || { echo "$name: not one frame of $size bytes"; exit 1; }
    [ ! -s "$tmp/$name.err" ] && [ "$(wc -l <"$tmp/$name.out")" -eq 2 ] &&
        grep -q '^Press any key to launch the application...$' "$tmp/$name.out" ||
        { echo "$name: unexpected output"; cat "$tmp/$name.out" "$tmp/$name.err"; exit 1; }
}
run own 64000
run image 64000 "$build/porsh.pcx"
run vbe 307200 0x101 "$build/porsh.pcx"
cmp -s "$tmp/own/frame_00000.raw" "$tmp/image/frame_00000.raw" &&
    { echo "the image made no difference"; exit 1; }

# fails NAME PATTERN ARGS...: a non-zero status and one error line matching PATTERN.
fails() {
    local name=$1 pattern=$2 status=0
    shift 2
    "$demo" "$@" >"$tmp/$name.out" 2>"$tmp/$name.err" || status=$?
    if [ "$status" -eq 0 ] || [ "$(wc -l <"$tmp/$name.err")" -ne 1 ] ||
        ! grep -q "$pattern" "$tmp/$name.err"; then
        echo "$name: status $status, output:"; cat "$tmp/$name.out" "$tmp/$name.err"; exit 1
    fi
}
fails badmode '^blitdemo-headless: mode 0x12: ' 0x12
fails noimage "^blitdemo-headless: $tmp/none.pcx: " "$tmp/none.pcx"
printf 'not a picture' >"$tmp/bad.pcx"
fails badimage "^blitdemo-headless: $tmp/bad.pcx: " "$tmp/bad.pcx"
echo "blitdemo: ok"
