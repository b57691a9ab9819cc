#!/usr/bin/env bash
# The engine as others build with it, from the release tree BUILD (the
# argument), already built:
#  - cmake --install into a scratch prefix; examples/ configured against it
#    with only CMAKE_PREFIX_PATH, built, and run headless: the cubes example
#    writes its PNG, the game loop's cube moves under the keys;
#  - the cubes example once more from one compiler line with
#    pkg-config --cflags --libs flyarnd-headless: the same picture;
#  - the Debian package (CPack): its contents list the programs, headers,
#    libraries, data and package files, and the flythrough unpacked from it
#    (dpkg -x) flies a headless script with no --data, to the build's frames.
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "install.sh: $*" >&2
  exit 1
}
quiet() { # runs a command, showing its output only when it fails
  "$@" >"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; fail "failed: $*"; }
}

prefix=$tmp/prefix
quiet cmake --install "$build" --prefix "$prefix"
for f in bin/flyarnd bin/flyarnd-headless bin/flyarnd-worldtool include/flyarnd/render/eng3d.h \
         include/flyarnd/version.h lib/libflyarnd-render.a lib/libflyarnd-headless.a \
         share/flyarnd/porsh.pcx lib/cmake/flyarnd/flyarndConfig.cmake lib/pkgconfig/flyarnd.pc; do
  [ -e "$prefix/$f" ] || fail "cmake --install put no $f"
done

# Every installed program tells the version of flyarnd/version.h.
version=$(sed -n 's/^#define FLYARND_VERSION "\(.*\)"$/\1/p' "$prefix/include/flyarnd/version.h")
# (program:the name it gives itself)
for pair in flyarnd:flyarnd flyarnd-headless:flyarnd-headless flyarnd-worldtool:worldtool \
            flyarnd-texturetool:texturetool flyarnd-datagen:datagen; do
  program=${pair%%:*} name=${pair#*:}
  said=$("$prefix/bin/$program" --version) || fail "$program --version failed"
  [ "$said" = "$name $version" ] || fail "$program --version says '$said', not '$name $version'"
done

# The examples against the installed package, nothing but its prefix given.
for example in headless_cubes spinning game_loop; do
  quiet cmake -S "$root/examples/$example" -B "$tmp/$example" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix"
  quiet cmake --build "$tmp/$example"
done
quiet "$tmp/headless_cubes/headless_cubes" "$prefix/share/flyarnd" "$tmp/cubes.png"
[ "$(identify -format '%wx%h' "$tmp/cubes.png")" = 320x200 ] || fail "the cubes' PNG is not 320x200"
colours=$(convert "$tmp/cubes.png" -format '%k' info:)
[ "$colours" -gt 20 ] || fail "the cubes' PNG shows $colours colours: no cubes drawn"

# The game loop: 20 frames with the right arrow held, then 20 with the up
# arrow; the cube must be elsewhere at the end.
mkdir "$tmp/game"
{
  for _ in $(seq 20); do echo "0 0 0 t 20000 h 333"; done
  for _ in $(seq 20); do echo "0 0 0 t 20000 h 328"; done
} >"$tmp/game.txt"
FLY_SCRIPT=$tmp/game.txt FLY_PNG=$tmp/game quiet "$tmp/game_loop/game_loop-headless"
[ "$(find "$tmp/game" -name 'frame_*.png' | wc -l)" = 40 ] || fail "the game loop drew no 40 frames"
cmp -s "$tmp/game/frame_00000.png" "$tmp/game/frame_00039.png" &&
  fail "the game loop's cube did not move under the keys"

# The same example from a plain compiler line.
flags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs flyarnd-headless) ||
  fail "pkg-config knows no flyarnd-headless"
# shellcheck disable=SC2086 # the flags are a list of words
quiet c++ -std=c++17 -o "$tmp/cubes-pc" "$root/examples/headless_cubes/main.cpp" $flags
quiet "$tmp/cubes-pc" "$prefix/share/flyarnd" "$tmp/cubes-pc.png"
cmp -s "$tmp/cubes.png" "$tmp/cubes-pc.png" || fail "the pkg-config build draws another picture"

# The Debian package.
quiet cpack --config "$build/CPackConfig.cmake" -B "$tmp/deb"
deb=$(find "$tmp/deb" -maxdepth 1 -name 'flyarnd_*.deb')
[ -n "$deb" ] || fail "cpack made no package"
dpkg-deb -c "$deb" | awk '{print $NF}' >"$tmp/contents"
for f in usr/bin/flyarnd usr/bin/flyarnd-headless usr/bin/flyarnd-worldtool \
         usr/bin/flyarnd-texturetool usr/include/flyarnd/render/eng3d.h \
         usr/include/flyarnd/platform/headless/headless.h usr/lib/libflyarnd-math.a \
         usr/lib/libflyarnd-sdl.a usr/share/flyarnd/porsh.pcx usr/share/flyarnd/demo.w3d \
         usr/share/flyarnd/harbour.w3d \
         usr/lib/cmake/flyarnd/flyarndConfig.cmake usr/lib/pkgconfig/flyarnd-headless.pc \
         usr/share/doc/flyarnd/copyright usr/share/applications/flyarnd.desktop \
         usr/share/icons/hicolor/128x128/apps/flyarnd.png; do
  grep -qx "\./$f" "$tmp/contents" || fail "the package lacks $f"
done
dpkg -x "$deb" "$tmp/unpacked"
grep -qx 'Exec=/usr/bin/flyarnd .*/usr/share/flyarnd/demo.w3d' \
  "$tmp/unpacked/usr/share/applications/flyarnd.desktop" ||
  fail "the package's desktop entry does not start /usr/bin/flyarnd on /usr/share/flyarnd/demo.w3d"
printf '0 0 2\n' >"$tmp/ahead.txt"
for _ in $(seq 30); do echo "2 1 2"; done >>"$tmp/ahead.txt"
mkdir "$tmp/empty" "$tmp/packaged" "$tmp/built"
# From a folder without data files: the unpacked program finds its own.
(cd "$tmp/empty" && FLY_SCRIPT=$tmp/ahead.txt FLY_PNG=$tmp/packaged \
  "$tmp/unpacked/usr/bin/flyarnd-headless" >"$tmp/report") ||
  fail "the packaged flythrough failed: $(cat "$tmp/report")"
grep -q '^31 frames in ' "$tmp/report" || fail "the packaged flythrough's report: $(cat "$tmp/report")"
(cd "$build" && FLY_SCRIPT=$tmp/ahead.txt FLY_PNG=$tmp/built ./flyarnd-headless >/dev/null)
# A folder's own data files come first: with a broken texture image there,
# the flight is refused, not flown on the installed data.
mkdir "$tmp/own"
echo 'not a picture' >"$tmp/own/porsh.pcx"
if (cd "$tmp/own" && FLY_SCRIPT=$tmp/ahead.txt "$tmp/unpacked/usr/bin/flyarnd-headless" \
  >/dev/null 2>"$tmp/own.err"); then
  fail "the packaged flythrough flew past the current folder's broken porsh.pcx"
fi
grep -q 'porsh\.' "$tmp/own.err" || fail "the refusal names no data file: $(cat "$tmp/own.err")"
cmp -s "$tmp/packaged/frame_00030.png" "$tmp/built/frame_00030.png" ||
  fail "the packaged flythrough's last frame is not the build's"
echo "install.sh: installed, examples built and run, package checked"
