#!/usr/bin/env bash
# The world builder as a program: the demo world the build made, described;
# malformed scenes and world files refused with one line and exit 1, and a
# refused build writes nothing.
set -euo pipefail
build=$(cd "$1" && pwd)
tool=$build/tools/worldtool
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=86
export UBSAN_OPTIONS=${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}exitcode=86
fail() { echo "worldtool: $*"; exit 1; }

# The demo world: the terrain and its buildings, at least ten textures.
"$tool" info "$build/demo.w3d" >"$tmp/info"
head -n 1 "$tmp/info"
grep -qE '^object 0: 1089 vertices, 2048 polygons$' "$tmp/info" || fail "demo: no terrain first"
textures=$(grep -E '^  textures' "$tmp/info" | tr ' ' '\n' | grep : | cut -d: -f1 | sort -un | wc -l)
[ "$textures" -ge 10 ] || fail "demo: $textures textures"
echo "demo world: $(grep -c '^object' "$tmp/info") objects, $textures textures"

# expect_refusal STATUS PATTERN COMMAND...: the command exits with STATUS,
# standard error is one line matching PATTERN, standard output is empty.
expect_refusal() {
    local want=$1 pattern=$2 status=0
    shift 2
    "$@" >"$tmp/out" 2>"$tmp/err" || status=$?
    [ "$status" -eq "$want" ] || fail "$*: exit $status, expected $want"
    [ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -qE "$pattern" "$tmp/err" ||
        fail "$*: standard error is not one line '$pattern': $(head -c 500 "$tmp/err")"
    [ ! -s "$tmp/out" ] || fail "$*: standard output: $(head -c 200 "$tmp/out")"
    echo "refused: $(cat "$tmp/err")"
}

cp "$build/castle.txt" "$tmp/"
printf 'terrain castle.txt points 33 33 spacing 50\npaint 3\ncube 20\n' >"$tmp/bad.scene"
expect_refusal 1 "^worldtool: $tmp/bad.scene:3: texture 20 is outside 0 to 14$" \
    "$tool" build "$tmp/bad.scene" "$tmp/new.w3d"
[ ! -e "$tmp/new.w3d" ] || fail "a refused build wrote its output"
echo old >"$tmp/old.w3d"
expect_refusal 1 "^worldtool: $tmp/bad.scene:3: " "$tool" build "$tmp/bad.scene" "$tmp/old.w3d"
[ "$(cat "$tmp/old.w3d")" = old ] || fail "a refused build changed the file it was to replace"
[ "$(ls "$tmp" | tr '\n' ' ')" = 'bad.scene castle.txt err info old.w3d out ' ] ||
    fail "files left behind: $(ls "$tmp")"
expect_refusal 1 "^worldtool: $tmp/none.scene: No such file or directory$" \
    "$tool" build "$tmp/none.scene" "$tmp/new.w3d"
printf 'cube 1\n' >"$tmp/cube.scene"
expect_refusal 1 "^worldtool: $tmp/no/such/folder.w3d: cannot write the world file: No such file or directory$" \
    "$tool" build "$tmp/cube.scene" "$tmp/no/such/folder.w3d"

# Two builds of a scene are the same file, byte for byte.
cp "$build/demo.scene" "$tmp/"
"$tool" build "$tmp/demo.scene" "$tmp/a.w3d"
"$tool" build "$tmp/demo.scene" "$tmp/b.w3d"
cmp "$tmp/a.w3d" "$tmp/b.w3d" || fail "two builds of the demo scene differ"
rm "$tmp/demo.scene" "$tmp/a.w3d" "$tmp/b.w3d"

# A good build, then the world file cut short and of the wrong kind.
"$tool" build "$tmp/cube.scene" "$tmp/cube.w3d"
[ "$(stat -c %s "$tmp/cube.w3d")" -eq 462 ] || fail "a world of one cube is not 462 bytes"
head -c 300 "$tmp/cube.w3d" >"$tmp/cut.w3d"
expect_refusal 1 "^worldtool: $tmp/cut.w3d: object 0: 8 vertices do not fit in the 252 bytes left$" \
    "$tool" info "$tmp/cut.w3d"
expect_refusal 1 "^worldtool: $tmp/castle.txt: a text file, not a world file \(worldtool build makes one from a scene\)$" \
    "$tool" info "$tmp/castle.txt"
expect_refusal 1 "^worldtool: $tmp/none.w3d: No such file or directory$" "$tool" info "$tmp/none.w3d"
expect_refusal 2 "^worldtool: usage: worldtool build SCENE OUT \| worldtool info FILE$" "$tool" make x
"$tool" --help | grep -q '^usage: ' || fail "--help"
# The harbour example: its height picture and its boat are what
# tools/examplegen makes, and its world holds the terrain first, split.
mkdir "$tmp/made"
"$build/tools/examplegen" "$tmp/made"
here=$(cd "$(dirname "$0")" && pwd)
cmp "$tmp/made/boat.obj" "$here/../../tools/worldtool/boat.obj" ||
    fail "tools/worldtool/boat.obj is not what tools/examplegen makes"
if command -v compare >/dev/null; then
    [ "$(compare -metric AE "$tmp/made/harbour.png" "$here/../../tools/worldtool/harbour.png" null: 2>&1)" = 0 ] ||
        fail "tools/worldtool/harbour.png is not what tools/examplegen makes"
fi
"$tool" info "$build/harbour.w3d" >"$tmp/info"
head -n 1 "$tmp/info"
grep -qE '^object 0: 2401 vertices, 4608 polygons$' "$tmp/info" || fail "harbour: no split terrain first"
echo "worldtool: ok"
