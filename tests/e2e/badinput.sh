#!/usr/bin/env bash
# The flythrough's three files, each missing, empty, cut short, of the wrong
# kind or with a hostile content. Every case ends as the table says: either
# exit 1 with one line "flyarnd-headless: FILE: FAULT" on standard error, or, where
# the format defines a result (a short light table, a short or odd height
# map), a normal flight with exit 0 and the report line. In both the display
# is back in text mode (the last mode set is 3), standard output holds only
# the program's own lines, and nothing else reaches standard error: no
# crash, no hang, and in the sanitizer build no report and no leak.
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A sanitizer report must not pass for the program's own exit status 1.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=86
export UBSAN_OPTIONS=${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}exitcode=86

mkdir "$tmp/good"
cp "$build/porsh.pcx" "$build/porsh.tab" "$build/castle.txt" "$tmp/good/"
printf '0 0 0\n5 -3 3\n' >"$tmp/script.txt"

# A real PNG file, a frame of the flight.
mkdir "$tmp/png"
(cd "$tmp/good" && FLY_SCRIPT=$tmp/script.txt FLY_PNG=$tmp/png "$build/flyarnd-headless" >/dev/null)
png=$tmp/png/frame_00000.png

# put16 FILE OFFSET VALUE: a little-endian 16-bit field of a file.
put16() {
    printf "\\x$(printf %02x $(($3 & 255)))\\x$(printf %02x $(($3 >> 8)))" |
        dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
# cut FILE BYTES: keeps the first BYTES bytes of FILE.
cut() { truncate -s "$2" "$1"; }
size() { stat -c %s "$1"; }
# header FILE YMIN YMAX BYTESPERLINE: the fields the PCX reader uses.
header() { put16 "$1" 6 "$2"; put16 "$1" 10 "$3"; put16 "$1" 66 "$4"; }

# Case table: NAME | FILE | MUTATION (run in the case's folder, $f is the
# file) | EXPECTED: "ok" for a normal flight, or the fault that follows
# "flyarnd-headless: FILE: " on standard error (an extended regular expression).
cases=(
    "pcx missing|porsh.pcx|rm \$f|No such file or directory; the data files are read from the current folder: name theirs with --data DIR, or fly with scripts/run.sh"
    "pcx empty|porsh.pcx|: >\$f|ends within its 128-byte header"
    "pcx cut in header|porsh.pcx|cut \$f 100|ends within its 128-byte header"
    "pcx header only|porsh.pcx|cut \$f 128|picture data ends after 0 of 320x192 pixels"
    "pcx cut in picture|porsh.pcx|cut \$f 20000|picture data ends after [0-9]+ of 320x192 pixels"
    "pcx cut in palette|porsh.pcx|cut \$f \$((\$(size \$f) - 300))|palette cut short: 469 bytes behind the picture data, 768 needed"
    "pcx no palette|porsh.pcx|cut \$f \$((\$(size \$f) - 769))|palette cut short: 0 bytes behind the picture data, 768 needed"
    "pcx is a png|porsh.pcx|cp $png \$f|picture data ends after [0-9]+ of [0-9]+x[0-9]+ pixels"
    "pcx is a text|porsh.pcx|cp castle.txt \$f|header gives ymax [0-9]+ below ymin [0-9]+"
    "pcx is a folder|porsh.pcx|rm \$f; mkdir \$f|Is a directory; the data files are read from the current folder: name theirs with --data DIR, or fly with scripts/run.sh"
    "pcx zero width|porsh.pcx|header \$f 0 191 0|header gives 0 bytes per scan line"
    "pcx zero height|porsh.pcx|header \$f 0 65535 320|header gives 65536 rows \\(ymin 0, ymax 65535\\)"
    "pcx huge width and height|porsh.pcx|header \$f 0 65534 65535|picture of 65535x65535 pixels is larger than 64 MiB"
    "pcx huge width|porsh.pcx|header \$f 0 191 65535|picture data ends after [0-9]+ of 65535x192 pixels"
    "pcx ymax below ymin|porsh.pcx|header \$f 10 5 320|header gives ymax 5 below ymin 10"
    "pcx narrow|porsh.pcx|header \$f 0 191 319|image is 319 pixels wide, the texture grid needs 320"
    "pcx low|porsh.pcx|header \$f 0 190 320|image is 191 pixels high, the texture grid needs 192"
    "tab missing|porsh.tab|rm \$f|No such file or directory; the data files are read from the current folder: name theirs with --data DIR, or fly with scripts/run.sh"
    "tab is a folder|porsh.tab|rm \$f; mkdir \$f|Is a directory; the data files are read from the current folder: name theirs with --data DIR, or fly with scripts/run.sh"
    "tab empty|porsh.tab|: >\$f|ok"
    "tab cut to one row|porsh.tab|cut \$f 256|ok"
    "tab cut by one byte|porsh.tab|cut \$f 8447|ok"
    "tab longer|porsh.tab|cat castle.txt >>\$f|ok"
    "tab is a text|porsh.tab|cp castle.txt \$f|ok"
    "map missing|castle.txt|rm \$f|No such file or directory; the data files are read from the current folder: name theirs with --data DIR, or fly with scripts/run.sh"
    "map is a folder|castle.txt|rm \$f; mkdir \$f|Is a directory; the data files are read from the current folder: name theirs with --data DIR, or fly with scripts/run.sh"
    "map empty|castle.txt|: >\$f|ok"
    "map cut short|castle.txt|cut \$f 1000|ok"
    "map cut in a number|castle.txt|cut \$f 1001|ok"
    "map with CR LF|castle.txt|sed -i 's/\$/\\r/' \$f|ok"
    "map huge numbers|castle.txt|sed -i 's/[0-9][0-9]*/99999999999999/g; 1s/^/-2147483648 2147483647 /' \$f|ok"
    "map stray bytes|castle.txt|sed -i 's/ /+x- \\t/3; s/0/,/5' \$f|ok"
    "map is a png|castle.txt|cp $png \$f|ok"
)

failed=0
fail() { echo "badinput: $name: $*"; failed=1; }
n=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name file mutation expect <<<"$entry"
    n=$((n + 1))
    dir=$tmp/case$n
    cp -r "$tmp/good" "$dir"
    (cd "$dir" && f=$file && eval "$mutation")
    ! cmp -s "$tmp/good/$file" "$dir/$file" 2>/dev/null || fail "the mutation changed nothing"
    status=0
    (cd "$dir" && FLY_SCRIPT=$tmp/script.txt FLY_MODES=$dir/modes.log \
        timeout 60 "$build/flyarnd-headless" >"$dir/out" 2>"$dir/err") || status=$?
    # A file that is missing is found before the display mode changes.
    last_mode=$(tail -n 1 "$dir/modes.log" 2>/dev/null || echo 3)
    [ "$last_mode" = 3 ] || fail "the display was left in mode '$last_mode', not 3"
    if [ "$expect" = ok ]; then
        [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
        [ ! -s "$dir/err" ] || fail "standard error: $(head -c 2000 "$dir/err")"
        grep -qE '^2 frames in +[0-9]+\.[0-9]{3} seconds; FPS=' "$dir/out" ||
            fail "no report line: $(tail -n 1 "$dir/out")"
    else
        [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
        line=$(head -c 2000 "$dir/err")
        [[ $(wc -l <"$dir/err") -eq 1 && $line =~ ^flyarnd-headless:\ $file:\ $expect$ ]] ||
            fail "standard error is not one line 'flyarnd-headless: $file: $expect': $line"
        ! grep -q frames "$dir/out" || fail "a report line after the failure"
    fi
    if [ "$expect" = ok ]; then
        echo "$name: exit $status, $(grep -E ' frames in ' "$dir/out" || true)"
    else
        echo "$name: exit $status, $(head -n 1 "$dir/err")"
    fi
    if grep -v -e '^VESA driver version [0-9]*\.[0-9]* installed (.*)$' \
            -e '^Press any key to launch the application\.\.\.$' \
            -e '^2 frames in ' "$dir/out" | grep -q .; then
        fail "unexpected standard output: $(head -c 500 "$dir/out")"
    fi
done
[ "$failed" -eq 0 ] || exit 1
echo "badinput: $n cases: ok"
