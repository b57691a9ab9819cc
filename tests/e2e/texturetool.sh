#!/usr/bin/env bash
# The texture importer as a program: usage, refusals with one line and
# exit 1 leaving nothing behind, and libimagequant linked by it alone.
set -euo pipefail
build=$(cd "$1" && pwd)
tool=$build/tools/texturetool
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=86
fail() { echo "texturetool: $*"; exit 1; }

# refused PATTERN ARGS...: exit 1, one line on standard error, no output.
refused() {
    local pattern=$1 status=0
    shift
    "$tool" "$@" >"$tmp/out" 2>"$tmp/err" || status=$?
    [ "$status" -eq 1 ] || fail "$*: exit status $status, expected 1"
    [ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -qE "^texturetool: $pattern$" "$tmp/err" ||
        fail "$*: standard error is not one line '$pattern': $(head -c 300 "$tmp/err")"
    [ ! -s "$tmp/out" ] || fail "$*: standard output: $(head -c 200 "$tmp/out")"
    echo "refused: $(cat "$tmp/err")"
}

mkdir "$tmp/png" "$tmp/tiles" "$tmp/out.d"
printf '0 0 0\n' >"$tmp/one.txt"
(cd "$build" && FLY_SCRIPT=$tmp/one.txt FLY_PNG=$tmp/png ./flyarnd-headless >/dev/null)
refused "$tmp/png/frame_00000.png: 320x200 pixels, a texture sheet is 320x192" \
    "$tmp/png/frame_00000.png" "$tmp/out.d/a.pcx" "$tmp/out.d/a.tab"
cp "$tmp/png/frame_00000.png" "$tmp/tiles/0.png"
refused "$tmp/tiles/0.png: 320x200 pixels, a tile is 64x64" "$tmp/tiles" "$tmp/out.d/a.pcx" "$tmp/out.d/a.tab"
refused "$build/castle.txt: not a PNG file" "$build/castle.txt" "$tmp/out.d/a.pcx" "$tmp/out.d/a.tab"
refused "$tmp/none.png: No such file or directory" "$tmp/none.png" "$tmp/out.d/a.pcx" "$tmp/out.d/a.tab"
refused "$build/castle.txt: not a PCX image" chart "$build/castle.txt" "$tmp/out.d/chart.png"
refused "$tmp/none/chart.png: cannot write: No such file or directory" \
    chart "$build/porsh.pcx" "$tmp/none/chart.png"
[ -z "$(ls "$tmp/out.d")" ] || fail "a refusal left $(ls "$tmp/out.d")"

# The chart in docs/ is the one of the project's texture set.
"$tool" chart "$build/porsh.pcx" "$tmp/chart.png"
if command -v compare >/dev/null; then
    [ "$(compare -metric AE "$tmp/chart.png" "$(dirname "$0")/../../docs/texture-chart.png" null: 2>&1)" = 0 ] ||
        fail "docs/texture-chart.png is not what 'texturetool chart build/porsh.pcx' draws"
fi
status=0
"$tool" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "no arguments: exit status $status, expected 2"
"$tool" --help | grep -q '^usage: texturetool ' || fail "--help"

# Only the texture tool links libimagequant. grep reads all that ldd
# writes: with -q it stops at the first match, and ldd's broken pipe then
# fails the pipeline under pipefail now and then.
if command -v ldd >/dev/null; then
    ldd "$tool" | grep imagequant >/dev/null || fail "texturetool does not link libimagequant"
    for program in flyarnd flyarnd-headless tools/worldtool tests/engine_tests; do
        [ -e "$build/$program" ] || continue
        ! ldd "$build/$program" | grep imagequant >/dev/null || fail "$program links libimagequant"
    done
fi
echo "texturetool: ok"
