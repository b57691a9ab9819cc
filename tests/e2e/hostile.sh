#!/usr/bin/env bash
# The programs against hostile input and host conditions: flight scripts
# that are no scripts, endless sources, frame folders that are unset or
# full, world files that are endless, huge or piped, standard streams that
# are closed or full, signals (also while a call blocks on a FIFO or a
# stalled pipe, and in a long frame), a texture image of three planes, the
# window build without a display, and outputs that must not destroy what
# they name: the run's own inputs, devices, FIFOs, sockets, old files kept
# until a flight ends well. Every case ends as its row says (exit status,
# standard error, the report line, and what its files hold after), within
# 10 seconds and under 200 MB of memory: address space in the release
# build, resident memory in the sanitizer build (which reserves much
# address space of its own). Where a graphics mode was set, the display is
# back in text mode at the end. Each case runs in a scratch folder of its
# own; the files it starts from and the build's files stay as they were.
# Cases named "dev: ..." run as root in a mount namespace of their own,
# over a scratch /dev of a few device nodes, never the machine's devices;
# cases named "root: ..." need root to act as another user. Both are
# skipped, with a line saying so, where that cannot be had.
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export prog=$build/flyarnd-headless demo=$build/demo.w3d build
export wt=$build/tools/worldtool tt=$build/tools/texturetool fgif=$root/scripts/flight-gif.sh
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=86:hard_rss_limit_mb=200
export UBSAN_OPTIONS=${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}exitcode=86
# The window build, when there is one. In the sanitizer build the leak
# checker would report what the X libraries keep (see x_helpers.sh).
export sdl="env ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 $build/flyarnd"
export sdl_big="env ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0:hard_rss_limit_mb=400 $build/flyarnd"
have_sdl=0
[ -x "$build/flyarnd" ] && have_sdl=1
have_x=0
command -v Xvfb >/dev/null && have_x=1
# with_x [--stopped] COMMAND...: runs COMMAND with DISPLAY on a virtual X
# server of its own (stopped: one that takes connections and never answers).
with_x() {
    local stopped=0 n=$((4700 + RANDOM % 200)) x s=0
    [ "$1" = --stopped ] && { stopped=1; shift; }
    while [ -e /tmp/.X11-unix/X$n ]; do n=$((n + 1)); done
    Xvfb :$n -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 </dev/null &
    x=$!
    for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
    [ "$stopped" = 0 ] || kill -STOP $x
    DISPLAY=:$n "$@" || s=$?
    kill -CONT $x
    kill $x
    wait $x 2>/dev/null || true
    return $s
}
export -f with_x
sanitized=0
grep -qs '^ENGINE_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" && sanitized=1

# scratch_dev: a /dev of its own for a "dev:" case: tmpfs with the null,
# zero and full devices and the links to the standard streams.
scratch_dev() {
    mount -t tmpfs -o mode=755 scratch-dev /dev &&
        mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/zero c 1 5 &&
        mknod -m 666 /dev/full c 1 7 && ln -s /proc/self/fd /dev/fd &&
        ln -s /proc/self/fd/0 /dev/stdin && ln -s /proc/self/fd/1 /dev/stdout &&
        ln -s /proc/self/fd/2 /dev/stderr
}
export -f scratch_dev
have_ns=0
[ "$(id -u)" = 0 ] && unshare --mount --propagation private bash -c scratch_dev 2>/dev/null && have_ns=1
# ends_within MS COMMAND...: COMMAND's status, or 98 when it took more than
# MS milliseconds.
ends_within() {
    local limit=$1 start s=0
    shift
    start=$(date +%s%N)
    "$@" || s=$?
    [ $((($(date +%s%N) - start) / 1000000)) -le "$limit" ] || return 98
    return $s
}
export -f ends_within
# key_in_long_frame [close]: the window build flies the large world at
# 1280x1024 (about 0.5 s a frame in the release build, several in the
# sanitizer build); a key pressed in the window (or, with close, the
# window closed) 1.5 s into the flight must end it within 1 s (status 98
# otherwise). Runs under with_x. In the sanitizer
# build the X and GL libraries of the window alone take some 170 MB of the
# resident memory, so this case has 400 MB there.
key_in_long_frame() {
    local app w s i
    $sdl_big --world "$plates" --mode 107h --view 0 0 0 0 0 0 </dev/null &
    app=$!
    for i in $(seq 100); do
        w=$(xdotool search --onlyvisible --name '^flyarnd( - .*)?$' 2>/dev/null | head -1)
        [ -n "$w" ] && break
        sleep 0.1
    done
    [ -n "$w" ] || { kill $app; return 97; }
    xdotool key --window "$w" space
    sleep 1.5
    if [ "${1:-}" = close ]; then "$build/tests/xclose" "$w"; else xdotool key --window "$w" q; fi
    s=$(date +%s%N)
    while kill -0 $app 2>/dev/null && [ $((($(date +%s%N) - s) / 1000000)) -le 1000 ]; do
        sleep 0.05
    done
    kill -0 $app 2>/dev/null && { kill -9 $app; return 98; }
    wait $app
}
export -f key_in_long_frame

# The files every case starts from, in seed/ (copied into each case's
# folder), and a large world read in place from big/.
mkdir "$tmp/seed" "$tmp/big"
cp "$build/porsh.pcx" "$build/porsh.tab" "$build/castle.txt" "$tmp/seed/"
cp "$demo" "$tmp/seed/world.w3d"
cd "$tmp/seed"
long_comment="#$(printf 'x%.0s' {1..700})0 0 2"
long_frame="$(printf ' %.0s' {1..700})0 0 2$(printf ' %.0s' {1..700})"
printf '%s\n%s\n%s\n' "$long_comment" "$long_frame" "$long_comment" >long.txt
printf '0 0 2\0junk\n' >nul.txt
head -c 100000 /dev/zero >nuls.txt
printf '0 0 0\n0 0 2\nfly\n' >bad3.txt
printf '0 0 0\n3 -1 2\n' >two.txt
mkdir folder full-raw full-png
ln -s /dev/full full-raw/frame_00001.raw
ln -s /dev/full full-png/frame_00000.png
printf 'cube 1\n' >cube.scene
printf 'terrain castle.txt points 33 33 spacing 50\n' >map.scene
mkdir tiles
convert -size 64x64 xc:'#a05030' PNG32:tiles/0.png
convert -size 320x192 xc:'#305080' PNG32:sheet.png
FLY_SCRIPT=two.txt "$prog" --record flight.txt >/dev/null
for i in $(seq 300); do echo '5 0 2'; done >turns.txt
for i in $(seq 1500); do echo '1 0 0'; done >many.txt # more than stdio's buffer
# 40,000 plates facing the camera, half of them drawn over each other in
# either order: a frame of seconds at 1280x1024, in some 100 MB.
for k in $(seq 0 19); do
    echo "cube 0 at -2900 0 $((20000 - k * 1000)) scale 300 300 0.05 repeat 1000 0 0 -1"
    echo "cube 0 at 2900 0 $((1000 + k * 1000)) scale 300 300 0.05 repeat 1000 0 0 1"
done >"$tmp/big/plates.scene"
"$wt" build "$tmp/big/plates.scene" "$tmp/big/plates.w3d"
export plates=$tmp/big/plates.w3d

# The world builder's and the texture tool's inputs, read (never written)
# by their cases from $inputs: height maps that the engine's reader would
# misread, tile folders with names that are no tile numbers, a paletted
# PNG whose pixel (3, 2) indexes past its four palette entries.
export inputs=$tmp/seed/in
mkdir in
head -n 17 castle.txt | cut -d' ' -f1-17 >in/small.txt
sed 's/$/\r/' castle.txt >in/crlf.txt
sed '1s/ /  /' castle.txt >in/blanks.txt
sed '1s/^[0-9]*/4.5/' castle.txt >in/decimal.txt
head -c 100 castle.txt >in/short.txt
printf '\211PNG\r\n\032\n' >in/sig.png
python3 - in <<'EOF'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
def png(path, width, height, odd):
    rows = b"".join(b"\0" + bytes(odd if (x, y) == (3, 2) else 1 for x in range(width))
                    for y in range(height))
    head = struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"PLTE", bytes(range(12))) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
png(sys.argv[1] + "/0.png", 64, 64, 1)
png(sys.argv[1] + "/pal.png", 64, 64, 9)
EOF
for stray in 0000001.png +1.png ' 1.png'; do
    mkdir "in/tiles$stray" && cp in/0.png "in/tiles$stray/" && cp in/0.png "in/tiles$stray/$stray"
done
mkdir in/paltiles && cp in/0.png in/paltiles/ && cp in/pal.png in/paltiles/1.png

seed_sums=$(cd "$tmp/seed" && find . -type f -exec sha256sum {} + | sort)
build_sums=$(cd "$build" && sha256sum porsh.pcx porsh.tab castle.txt demo.w3d)

# Case table: NAME | COMMAND (evaluated in the case's folder $d; $prog is the
# flythrough, $wt worldtool, $tt texturetool, $fgif scripts/flight-gif.sh)
# | EXIT STATUS | STANDARD ERROR: "-" for none, else the one line (an
# extended regular expression) | STANDARD OUTPUT: "N frames" for the
# report line of N frames (a regular expression), "no report" for none |
# AFTER (optional): a command that must succeed in the folder afterwards
# (../seed holds the files the case started from). A signal ends the
# flight as a key would, then the program by that signal.
cases=(
    "script lines over 511 bytes|FLY_SCRIPT=long.txt \$prog|0|-|1 frames"
    "script with a NUL byte|FLY_SCRIPT=nul.txt \$prog|2|flyarnd-headless: nul.txt: line 1: NUL byte|no report"
    "script of 100 KB of NUL|FLY_SCRIPT=nuls.txt \$prog|2|flyarnd-headless: nuls.txt: line 1: NUL byte|no report"
    "script bad at line 3|FLY_SCRIPT=bad3.txt \$prog|2|flyarnd-headless: bad3.txt: line 3: expected three integers \"mx my buttons\"|no report"
    "script is a folder|FLY_SCRIPT=folder \$prog|2|flyarnd-headless: folder: Is a directory|no report"
    "script is /dev/zero|FLY_SCRIPT=/dev/zero \$prog|2|flyarnd-headless: /dev/zero: line 1: NUL byte|no report"
    "script read error|FLY_SCRIPT=/proc/self/mem \$prog|2|flyarnd-headless: /proc/self/mem: Input/output error|no report"
    "SIGTERM flying an endless FIFO|yes '1 0 0' \| FLY_SCRIPT=/dev/stdin timeout --preserve-status 3 \$prog|143|-|[0-9]+ frames"
    "SIGTERM while the script's FIFO is silent|FLY_SCRIPT=<(echo '0 0 0'; exec sleep 12) timeout --preserve-status 1 \$prog|143|-|1 frames"
    "SIGINT during a flight|yes '1 0 0' \| FLY_SCRIPT=/dev/stdin timeout -s INT --preserve-status 1 \$prog|130|-|[0-9]+ frames"
    "SIGHUP during a flight|yes '1 0 0' \| FLY_SCRIPT=/dev/stdin timeout -s HUP --preserve-status 1 \$prog|129|-|[0-9]+ frames"
    "standard output on a full device|FLY_SCRIPT=two.txt \$prog >/dev/full|1|flyarnd-headless: standard output: No space left on device|no report"
    "standard output a closed pipe|set -o pipefail; { sleep 0.5; FLY_SCRIPT=two.txt \$prog; } \| true|1|flyarnd-headless: standard output: Broken pipe|no report"
    "standard output closed|FLY_SCRIPT=two.txt \$prog >\&-|1|flyarnd-headless: standard output: Bad file descriptor|no report"
    "all standard streams closed|FLY_SCRIPT=two.txt \$prog <\&- >\&- 2>\&-|1|-|no report"
    "texture of 3 planes (24-bit PCX)|printf '\\\\x03' \| dd of=porsh.pcx bs=1 seek=65 conv=notrunc status=none; FLY_SCRIPT=two.txt \$prog|0|flyarnd-headless: porsh.pcx: warning: header gives 3 planes of 8 bits per pixel, read as one plane of 8|2 frames"
    "window: no display|env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \$sdl </dev/null|1|flyarnd: no display: neither DISPLAY nor WAYLAND_DISPLAY is set|no report"
    "window: a display nobody serves|env -u SDL_VIDEODRIVER DISPLAY=:4699 \$sdl </dev/null|1|flyarnd: no display: DISPLAY=:4699 cannot be opened: .+|no report"
    "window: a display that does not answer|with_x --stopped \$sdl </dev/null|1|flyarnd: no display: DISPLAY=:[0-9]+ does not answer|no report"
    "window: a driver that takes no keys, no terminal|SDL_VIDEODRIVER=offscreen \$sdl </dev/null|1|flyarnd: no display: the offscreen driver shows no window and takes no keys, and standard input is no terminal|no report"
    "window: SIGTERM at the key wait|with_x timeout --preserve-status 2 \$sdl </dev/null|143|-|0 frames"
    "window: SIGTERM with keys from a terminal|sleep 4 \| with_x script -qec 'timeout --foreground --preserve-status 2 \$sdl; s=\$?; stty -a \| grep -qwE -- \"-echo\|-icanon\" \&\& exit 99; exit \$s' /dev/null|143|-|0 frames"
    "window: standard output closed|with_x timeout --preserve-status 2 \$sdl </dev/null >\&-|143|flyarnd: standard output: Bad file descriptor|no report"
    "world file /dev/zero|FLY_SCRIPT=two.txt \$prog --world /dev/zero|1|flyarnd-headless: /dev/zero: more bytes behind the last object|no report"
    "world file of 3 GB|printf '\\\\0\\\\0\\\\0\\\\0' >big.w3d; truncate -s 3G big.w3d; FLY_SCRIPT=two.txt \$prog --world big.w3d|1|flyarnd-headless: big.w3d: 3221225468 bytes behind the last object|no report"
    "world file is a folder|FLY_SCRIPT=two.txt \$prog --world folder|1|flyarnd-headless: folder: Is a directory|no report"
    "world file through a pipe|FLY_SCRIPT=two.txt \$prog --world <(cat \$demo)|0|-|2 frames"
    "world file with a huge count through a pipe|printf '\\\\377\\\\377\\\\377\\\\177' \| FLY_SCRIPT=two.txt \$prog --world /dev/stdin|1|flyarnd-headless: /dev/stdin: object 0: the file ends within the transform|no report"
    "FLY_PNG empty|FLY_SCRIPT=two.txt FLY_PNG= \$prog|2|flyarnd-headless: FLY_PNG is set but empty; it names the folder for the frames|no report"
    "FLY_CAPTURE empty|FLY_SCRIPT=two.txt FLY_CAPTURE= \$prog|2|flyarnd-headless: FLY_CAPTURE is set but empty; it names the folder for the frames|no report"
    "FLY_PNG not a folder|FLY_SCRIPT=two.txt FLY_PNG=two.txt \$prog|2|flyarnd-headless: FLY_PNG: two.txt: Not a directory|no report"
    "disk full writing raw frames|FLY_SCRIPT=two.txt FLY_CAPTURE=full-raw \$prog|2|flyarnd-headless: full-raw/frame_00001.raw: No space left on device|no report"
    "disk full writing PNG frames|FLY_SCRIPT=two.txt FLY_PNG=full-png \$prog|2|flyarnd-headless: full-png/frame_00000.png: No space left on device|no report"
    # The command line: values that only look like what they stand for.
    "option: --gif --help writes no file|FLY_SCRIPT=two.txt \$prog --gif --help; s=\$?; [ -e ./--help ] \&\& exit 99; exit \$s|2|flyarnd-headless: --gif: \"--help\" looks like an option, not a file name [(]write ./--help for a file of that name[)]; see --help|no report"
    "option: --fps with a blank before|FLY_SCRIPT=two.txt \$prog --fps ' 60'|2|flyarnd-headless: --fps: \" 60\" is not a whole number from 0 to 1000; see --help|no report"
    "option: --fps in hexadecimal|FLY_SCRIPT=two.txt \$prog --fps 0x3E8|2|flyarnd-headless: --fps: \"0x3E8\" is not a whole number from 0 to 1000; see --help|no report"
    "option: --view 1e-310 is 0|FLY_SCRIPT=two.txt \$prog --view 1e-310 -600 0 0 0 0|0|-|2 frames"
    # Data files that are not there are found before the start-up prompt.
    "data: a missing texture image|rm porsh.pcx; FLY_SCRIPT=two.txt \$prog >o; s=\$?; grep -q 'Press any key' o \&\& exit 99; exit \$s|1|flyarnd-headless: porsh.pcx: No such file or directory; the data files are read from the current folder: name theirs with --data DIR, or fly with scripts/run.sh|no report"
    "data: a missing height map under --data|mkdir d; cp porsh.pcx porsh.tab d/; FLY_SCRIPT=two.txt \$prog --data d >o; s=\$?; grep -q 'Press any key' o \&\& exit 99; exit \$s|1|flyarnd-headless: d/castle.txt: No such file or directory; the data files are read from d: name theirs with --data DIR, or fly with scripts/run.sh|no report"
    "data: a world file needs no height map|rm castle.txt; FLY_SCRIPT=two.txt \$prog --world \$demo|0|-|2 frames"
    "window: a missing light table, no prompt|rm porsh.tab; with_x \$sdl </dev/null >o; s=\$?; grep -q 'Press any key' o \&\& exit 99; exit \$s|1|flyarnd: porsh.tab: No such file or directory; the data files are read from the current folder: name theirs with --data DIR, or fly with scripts/run.sh|no report"
    # Polygons whose tile the texture set lacks: one warning line, the flight as ever.
    "tiles: a world over a set of five tiles|FLY_SCRIPT=two.txt \$prog --data \$five --world \$demo|0|flyarnd-headless: .+/demo.w3d: warning: [0-9]+ polygons use tiles that .+/five/porsh.pcx lacks: 5, 6, 7, 9, 10, 11, 12, 13|2 frames"
    "tiles: the height map over a set of one tile|FLY_SCRIPT=two.txt \$prog --data \$one|0|flyarnd-headless: .+/one/castle.txt: warning: 1024 polygons use tiles that .+/one/porsh.pcx lacks: 1|2 frames"
    "tiles: worldtool info of a texture past the set|printf 'cube 3\\\\n' >c.scene; \$build/tools/worldtool build c.scene c.w3d; printf '\\\\x14' \| dd of=c.w3d bs=1 seek=461 conv=notrunc status=none; \$build/tools/worldtool info c.w3d \| grep -x '  textures 3:5 20:1'|0|worldtool: c.w3d: warning: 1 polygon uses a tile that the texture set lacks: 20 [(]it has 0 to 14[)]|no report"
    # A tool installed under another name says that name.
    "tools: worldtool installed as flyarnd-worldtool|cp \$build/tools/worldtool flyarnd-worldtool; ./flyarnd-worldtool info none.w3d|1|flyarnd-worldtool: none.w3d: No such file or directory|no report"
    "tools: texturetool installed as flyarnd-texturetool|cp \$build/tools/texturetool flyarnd-texturetool; ./flyarnd-texturetool none.png a.pcx a.tab|1|flyarnd-texturetool: none.png: No such file or directory|no report"
    # The scripts, in a copy whose bootstrap and build do nothing (fake_root).
    "window: scripts/run.sh --help without a display|fake_root; env -u DISPLAY -u WAYLAND_DISPLAY root/scripts/run.sh --help >o; s=\$?; grep -q '^usage: scripts/run.sh' o \&\& grep -q -- '--record FILE' o \|\| exit 98; exit \$s|0|-|no report"
    "web.sh: a port of 20 digits|fake_root; STUB_STATUS=97 root/scripts/web.sh --serve 99999999999999999999|2|web.sh: port '99999999999999999999' is not a number from 1 to 65535|no report"
    "web.sh: a port in use|fake_root; exec 3< <(exec python3 -c 'import socket, time; s = socket.socket(); s.bind((\"127.0.0.1\", 0)); s.listen(); print(s.getsockname()[1], flush=True); time.sleep(9)'); read -r port <\&3; STUB_STATUS=97 root/scripts/web.sh --serve \$port; s=\$?; kill \$!; exit \$s|1|web.sh: cannot serve on port [0-9]+: Address already in use|no report"
    # The replay line of --record, pasted into bash where the flight was flown.
    "replay: names with blanks and quotes, the program by a relative path|replayed relative \"my 'flight' .txt\"|0|-|2 frames"
    "replay: a record name with a line break|replayed relative \$'new\\\\nline.txt'|0|-|2 frames"
    "replay: the program found on the PATH|replayed path flight.txt|0|-|2 frames"
    "replay: read by flight-gif.sh|replayed absolute \"my flight.txt\" \&\& \$root/scripts/flight-gif.sh \"my flight.txt\" out.gif \$build >/dev/null \&\& identify out.gif >/dev/null|0|-|2 frames"
    # The world builder: scenes past its bounds, placed coordinates out of
    # range, height maps read strictly, files of the wrong kind (wt_build
    # fails the case when a refused build leaves its output behind); the
    # texture tool: tile names that are no tile numbers, palette indexes.
    "worldtool: a million cubes|yes 'cube 0 repeat 1000 0 0 0' \| head -n 1000 >s; wt_build s|1|worldtool: s:66: more than 65536 objects, the most a world may hold|no report"
    "worldtool: a scene from /dev/zero|wt_build /dev/zero|1|worldtool: /dev/zero:1: a NUL byte at column 1: a scene is text|no report"
    "worldtool: an endless line|wt_build <(yes \| tr -d '[:space:]')|1|worldtool: /dev/fd/[0-9]+:1: the line is longer than 4096 bytes|no report"
    "worldtool: endless comment lines|wt_build <(yes '#')|1|worldtool: /dev/fd/[0-9]+:1048577: the scene goes on beyond 1048576 lines|no report"
    "worldtool: a NUL byte in a scene|printf 'cube 1\\\\ncube\\\\0 2\\\\n' >s; wt_build s|1|worldtool: s:2: a NUL byte at column 5: a scene is text|no report"
    "worldtool: a model from /dev/zero|echo 'model /dev/zero' >s; wt_build s|1|worldtool: s:1: /dev/zero:1: a NUL byte|no report"
    "worldtool: infinite positions|echo 'cube 0 at 3e38 0 0 repeat 3 2e38 0 0' >s; wt_build s|1|worldtool: s:1: a vertex lands at x = 3e[+]38, outside the coordinates -1000000 to 1000000 of a world|no report"
    "worldtool: an infinite scale|echo 'cube 0 scale 3.4e38 1 1' >s; wt_build s|1|worldtool: s:1: a vertex lands at x = -inf, outside the coordinates -1000000 to 1000000 of a world|no report"
    "worldtool: a cube beyond the range --view takes|echo 'cube 0 at 2000000 0 0' >s; wt_build s|1|worldtool: s:1: a vertex lands at x = 1999990, outside the coordinates -1000000 to 1000000 of a world|no report"
    "worldtool: points 33 33 for a 17 x 17 map|echo \"terrain \$inputs/small.txt points 33 33 spacing 50\" >s; wt_build s|1|worldtool: s:1: .*/small.txt:18:1: height 290 of 1089 [(]points 33 33[)]: the file ends|no report"
    "worldtool: points 17 17 for a 33 x 33 map|echo 'terrain castle.txt points 17 17 spacing 50' >s; wt_build s|1|worldtool: s:1: castle.txt:9:94: more than the 289 heights of points 17 17|no report"
    "worldtool: a map with CRLF line ends|echo \"terrain \$inputs/crlf.txt points 33 33 spacing 50\" >s; wt_build s|1|worldtool: s:1: .*/crlf.txt:1:[0-9]+: height 33 of 1089 [(]points 33 33[)]: a carriage return [(]line ends are a line feed alone[)]|no report"
    "worldtool: a map with two blanks|echo \"terrain \$inputs/blanks.txt points 33 33 spacing 50\" >s; wt_build s|1|worldtool: s:1: .*/blanks.txt:1:5: height 2 of 1089 [(]points 33 33[)]: two blanks in a row [(]heights are one space or one line feed apart[)]|no report"
    "worldtool: a map with a decimal|echo \"terrain \$inputs/decimal.txt points 33 33 spacing 50\" >s; wt_build s|1|worldtool: s:1: .*/decimal.txt:1:1: height 1 of 1089 [(]points 33 33[)]: '4.5' is not a whole number|no report"
    "worldtool: a short map|echo \"terrain \$inputs/short.txt points 33 33 spacing 50\" >s; wt_build s|1|worldtool: s:1: .*/short.txt:1:101: height 29 of 1089 [(]points 33 33[)]: the file ends|no report"
    "worldtool: /dev/zero as a map|echo 'terrain /dev/zero points 33 33 spacing 50' >s; wt_build s|1|worldtool: s:1: /dev/zero:1:1: height 1 of 1089 [(]points 33 33[)]: a NUL byte: a height map is text|no report"
    "worldtool: the scene as its own map|echo 'terrain s points 33 33 spacing 50' >s; wt_build s|1|worldtool: s:1: s:1:1: height 1 of 1089 [(]points 33 33[)]: 'terrain' is not a whole number|no report"
    "worldtool: a world file as a scene|wt_build \$demo|1|worldtool: .*/demo.w3d: a world file, not a scene [(]a scene is a text file of statements, one a line[)]|no report"
    "worldtool: a PCX image as a scene|wt_build porsh.pcx|1|worldtool: porsh.pcx: a PCX image, not a scene [(]a scene is a text file of statements, one a line[)]|no report"
    "worldtool: a PNG picture as a scene|wt_build \$inputs/sig.png|1|worldtool: .*/sig.png: a PNG picture, not a scene [(]a scene is a text file of statements, one a line[)]|no report"
    "worldtool: two builds of the demo scene are one file|cp \$build/demo.scene s; \$wt build s a.w3d \&\& \$wt build s b.w3d \&\& cmp a.w3d b.w3d|0|-|no report"
    "world file that is a scene|echo 'cube 1' >s.scene; FLY_SCRIPT=two.txt \$prog --world s.scene|1|flyarnd-headless: s.scene: a text file, not a world file [(]worldtool build makes one from a scene[)]|no report"
    "texturetool: a tile named 0000001.png|\$tt \"\$inputs/tiles0000001.png\" o.pcx o.tab; s=\$?; [ -e o.pcx ] \&\& exit 99; exit \$s|1|texturetool: .*/tiles0000001.png/0000001.png: not a tile name [(]tiles are 0.png, 1.png, ... up to 14.png[)]|no report"
    "texturetool: a tile named +1.png|\$tt \"\$inputs/tiles+1.png\" o.pcx o.tab|1|texturetool: .*/tiles[+]1.png/[+]1.png: not a tile name [(]tiles are 0.png, 1.png, ... up to 14.png[)]|no report"
    "texturetool: a tile named ' 1.png'|\$tt \"\$inputs/tiles 1.png\" o.pcx o.tab|1|texturetool: .*/tiles 1.png/ 1.png: not a tile name [(]tiles are 0.png, 1.png, ... up to 14.png[)]|no report"
    "texturetool: a palette index past the palette|\$tt \$inputs/paltiles o.pcx o.tab|1|texturetool: .*/paltiles/1.png: pixel [(]3, 2[)] has palette index 9, beyond the picture's 4 palette entries|no report"
    # Outputs onto the run's own inputs: refused before anything is opened.
    "--gif onto the texture image|FLY_SCRIPT=two.txt \$prog --gif porsh.pcx|1|flyarnd-headless: porsh.pcx: is one of this run's inputs|no report|cmp porsh.pcx ../seed/porsh.pcx"
    "--record onto the light table|FLY_SCRIPT=two.txt \$prog --record porsh.tab|1|flyarnd-headless: porsh.tab: is one of this run's inputs|no report|cmp porsh.tab ../seed/porsh.tab"
    "--gif onto the height map|FLY_SCRIPT=two.txt \$prog --gif castle.txt|1|flyarnd-headless: castle.txt: is one of this run's inputs|no report|cmp castle.txt ../seed/castle.txt"
    "--gif onto the --world file|FLY_SCRIPT=two.txt \$prog --world world.w3d --gif world.w3d|1|flyarnd-headless: world.w3d: is one of this run's inputs|no report|cmp world.w3d ../seed/world.w3d"
    "--record onto the flight script|FLY_SCRIPT=two.txt \$prog --record two.txt|1|flyarnd-headless: two.txt: is one of this run's inputs|no report|cmp two.txt ../seed/two.txt"
    "--gif through a link to the texture image|ln -s porsh.pcx shot.gif; FLY_SCRIPT=two.txt \$prog --gif shot.gif|1|flyarnd-headless: shot.gif: is one of this run's inputs [(]porsh.pcx[)]|no report|cmp porsh.pcx ../seed/porsh.pcx"
    "--record and --gif one file|FLY_SCRIPT=two.txt \$prog --record both --gif both|1|flyarnd-headless: both: is one of this run's outputs already|no report|[ ! -e both ]"
    "flight-gif.sh onto its own flight|\$fgif flight.txt flight.txt \$build|1|flight-gif.sh: flight.txt: is the flight flight.txt itself; name another file for the GIF|no report|cmp flight.txt ../seed/flight.txt"
    "flight-gif.sh: a flight that is not there|\$fgif none.txt out.gif \$build|1|flight-gif.sh: none.txt: No such file or directory|no report|[ ! -e out.gif ]"
    "flight-gif.sh: a folder for the flight|\$fgif folder out.gif \$build|1|flight-gif.sh: folder: Is a directory|no report|[ ! -e out.gif ]"
    "worldtool onto its own scene|\$wt build cube.scene cube.scene|1|worldtool: cube.scene: cannot write the world file: is one of this run's inputs|no report|cmp cube.scene ../seed/cube.scene"
    "worldtool onto its height map|\$wt build map.scene castle.txt|1|worldtool: castle.txt: cannot write the world file: is one of this run's inputs.*|no report|cmp castle.txt ../seed/castle.txt"
    "texturetool onto its own picture|\$tt sheet.png sheet.png out.tab|1|texturetool: sheet.png: cannot write: is one of this run's inputs|no report|cmp sheet.png ../seed/sheet.png \&\& [ ! -e out.tab ]"
    "texturetool with one file for both outputs|\$tt tiles out.x out.x|1|texturetool: out.x: cannot write: is one of this run's outputs already|no report|[ ! -e out.x ]"
    "texturetool chart onto its texture image|\$tt chart porsh.pcx porsh.pcx|1|texturetool: porsh.pcx: cannot write: is one of this run's inputs|no report|cmp porsh.pcx ../seed/porsh.pcx"
    # Old files kept until the flight ends well; both texture files or neither.
    "a failed flight keeps the old --gif and --record files|echo old >old.gif; echo old >old.txt; FLY_SCRIPT=bad3.txt \$prog --gif old.gif --record old.txt|2|flyarnd-headless: bad3.txt: line 3: expected three integers \"mx my buttons\"|no report|[ \"\$(cat old.gif)\" = old ] \&\& [ \"\$(cat old.txt)\" = old ]"
    "a missing data file keeps the old --gif|echo old >old.gif; FLY_SCRIPT=two.txt \$prog --data folder --gif old.gif|1|flyarnd-headless: folder/porsh\\..+|no report|[ \"\$(cat old.gif)\" = old ]"
    "root: texturetool refused its second output keeps the first|chmod o+x ..; chmod 1777 .; cp porsh.pcx mine.pcx; chown 65534 mine.pcx; setpriv --reuid=65534 --regid=65534 --clear-groups \$tt tiles mine.pcx porsh.tab|1|texturetool: porsh.tab: cannot write: Operation not permitted|no report|cmp mine.pcx porsh.pcx \&\& cmp porsh.tab ../seed/porsh.tab"
    # Devices, FIFOs and sockets: written in place or refused, never replaced.
    "dev: worldtool onto /dev/null|\$wt build cube.scene /dev/null; s=\$?; [ -c /dev/null ] \|\| s=97; exit \$s|0|-|no report"
    "dev: worldtool onto /dev/full|\$wt build cube.scene /dev/full; s=\$?; [ -c /dev/full ] \|\| s=97; exit \$s|1|worldtool: /dev/full: cannot write the world file: No space left on device|no report"
    "dev: texturetool onto /dev/null|\$tt tiles /dev/null /dev/null >/dev/null; s=\$?; [ -c /dev/null ] \|\| s=97; exit \$s|0|-|no report"
    "dev: texturetool sheet onto /dev/null|\$tt sheet porsh.pcx /dev/null; s=\$?; [ -c /dev/null ] \|\| s=97; exit \$s|0|-|no report"
    "dev: --gif and --record onto /dev/null|FLY_SCRIPT=two.txt \$prog --gif /dev/null --record /dev/null; s=\$?; [ -c /dev/null ] \|\| s=97; exit \$s|0|-|2 frames"
    "dev: --record onto a full device|FLY_SCRIPT=many.txt \$prog --record /dev/full; s=\$?; [ -c /dev/full ] \|\| s=97; exit \$s|1|flyarnd-headless: /dev/full: No space left on device|no report"
    "dev: FLY_CAPTURE frame on a full device's node|rm full-raw/frame_00001.raw; mknod full-raw/frame_00001.raw c 1 7; FLY_SCRIPT=two.txt FLY_CAPTURE=full-raw \$prog; s=\$?; [ -c full-raw/frame_00001.raw ] \|\| s=97; exit \$s|2|flyarnd-headless: full-raw/frame_00001.raw: No space left on device|no report"
    "worldtool onto a FIFO|mkfifo out.fifo; cat out.fifo >got \& \$wt build cube.scene out.fifo; wait|0|-|no report|[ -p out.fifo ] \&\& [ \$(stat -c %s got) = 462 ]"
    "worldtool onto a socket|python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind(\"out.sock\")'; \$wt build cube.scene out.sock|1|worldtool: out.sock: cannot write the world file: is a socket, not a file to write|no report|[ -S out.sock ]"
    # Write errors name their cause, however long the name.
    "worldtool onto a folder|\$wt build cube.scene folder|1|worldtool: folder: cannot write the world file: Is a directory|no report"
    "worldtool onto a link loop|ln -s loop.w3d loop.w3d; \$wt build cube.scene loop.w3d|1|worldtool: loop.w3d: cannot write the world file: Too many levels of symbolic links|no report"
    "root: worldtool into a folder it may not write|mkdir locked; chmod o+x ..; setpriv --reuid=65534 --regid=65534 --clear-groups \$wt build cube.scene locked/x.w3d|1|worldtool: locked/x.w3d: cannot write the world file: Permission denied|no report"
    "worldtool onto a long path|\$wt build cube.scene \$(printf 'long-folder-name-%03d/' \$(seq 30))x.w3d|1|worldtool: long-folder-name-001/.+\\.\\.\\..+/x.w3d: cannot write the world file: No such file or directory|no report"
    "--gif into a pipe that closes|set -o pipefail; FLY_SCRIPT=turns.txt \$prog --gif /dev/fd/3 3>\&1 >/dev/null \| head -c 100 >/dev/null|1|flyarnd-headless: /dev/fd/3: Broken pipe|no report"
    # Signals reach programs blocked on a FIFO or a stalled pipe, which end
    # within a second of it.
    "SIGTERM with --gif onto a FIFO nobody reads|mkfifo out.fifo; FLY_SCRIPT=two.txt ends_within 2000 timeout --preserve-status 1 \$prog --gif out.fifo|143|flyarnd-headless: out.fifo: Interrupted system call|no report|[ -p out.fifo ]"
    "SIGINT with --record onto a FIFO nobody reads|mkfifo out.fifo; FLY_SCRIPT=two.txt ends_within 2000 timeout -s INT --preserve-status 1 \$prog --record out.fifo|130|flyarnd-headless: out.fifo: Interrupted system call|no report|[ -p out.fifo ]"
    "SIGHUP with FLY_SCRIPT a FIFO nobody writes|mkfifo in.fifo; FLY_SCRIPT=in.fifo ends_within 2000 timeout -s HUP --preserve-status 1 \$prog|129|flyarnd-headless: in.fifo: Interrupted system call|no report"
    "SIGTERM with --world a FIFO nobody writes|mkfifo in.fifo; FLY_SCRIPT=two.txt ends_within 2000 timeout --preserve-status 1 \$prog --world in.fifo|143|flyarnd-headless: in.fifo: Interrupted system call|no report"
    "SIGTERM with --gif /dev/stdout into a stalled pipe|set -o pipefail; yes '1 0 2' \| FLY_SCRIPT=/dev/stdin ends_within 2000 timeout --preserve-status 1 \$prog --gif /dev/stdout \| sleep 3|143|flyarnd-headless: /dev/stdout: Interrupted system call|no report"
    "window: a key in a long frame of an enormous world|with_x key_in_long_frame|0|-|[0-9]+ frames"
    "window: closing the window in a long frame of an enormous world|with_x key_in_long_frame close|0|-|[0-9]+ frames"
    "SIGTERM in a long frame of an enormous world|yes '0 0 0' \| FLY_SCRIPT=/dev/stdin ends_within 2500 timeout --preserve-status 1 \$prog --world \$plates --mode 107h --view 0 0 0 0 0 0|143|-|[0-9]+ frames"
)

# replayed relative|path|absolute RECORD: from a folder "in flight", flies
# two.txt with --record RECORD and the data from the folder "it's data",
# the program named by a relative path (and the data too), found on the
# PATH, or by its absolute path (and the data too); then pastes the
# record's replay line into bash there. The replay's frames must be the
# flight's.
replayed() {
    local how=$1 record=$2 run
    mkdir "in flight" "it's data" && cp porsh.pcx porsh.tab castle.txt "it's data/" || return 90
    cd "in flight" && mkdir flown replayed || return 90
    case $how in
        relative) run=("$(realpath --relative-to=. "$prog")") ;;
        path) run=(env PATH="$(dirname "$prog"):$PATH" "$(basename "$prog")") ;;
        absolute) run=("$prog") ;;
    esac
    local data="../it's data" line
    [ "$how" != absolute ] || data="$PWD/$data"
    FLY_SCRIPT=../two.txt FLY_CAPTURE=flown "${run[@]}" --data "$data" --record "$record" \
        >/dev/null || return 91
    line=$(sed -n 's/^# \(FLY_SCRIPT=.*\)/\1/p' "$record")
    FLY_CAPTURE=replayed bash -c "$line" || return 92
    cmp -s flown/frame_00001.raw replayed/frame_00001.raw || return 93
}
export -f replayed

# fake_root: ./root, a copy of scripts/run.sh and scripts/web.sh whose
# bootstrap and build steps only end with STUB_STATUS (0 unless set), and
# whose build/ is the build under test.
fake_root() {
    mkdir -p root/scripts && cp "$root/scripts/run.sh" "$root/scripts/web.sh" root/scripts/ &&
        printf '#!/bin/sh\nexit ${STUB_STATUS:-0}\n' >root/scripts/bootstrap.sh &&
        cp root/scripts/bootstrap.sh root/scripts/build.sh && chmod +x root/scripts/*.sh &&
        ln -s "$build" root/build
}
export -f fake_root

# Texture sets of five tiles and of one, made as a person would make them:
# PNG tiles through texturetool; the other cells stay empty.
export five=$tmp/five one=$tmp/one
for set in five:5 one:1; do
    mkdir "$tmp/${set%:*}" "$tmp/${set%:*}-tiles"
    for ((t = 0; t < ${set#*:}; t++)); do
        convert -size 64x64 "xc:rgb(200,$((t * 40)),30)" "$tmp/${set%:*}-tiles/$t.png"
    done
    "$build/tools/texturetool" "$tmp/${set%:*}-tiles" "$tmp/${set%:*}/porsh.pcx" \
        "$tmp/${set%:*}/porsh.tab" >/dev/null
    cp "$build/castle.txt" "$tmp/${set%:*}/"
done
export build root

# wt_build SCENE: worldtool builds SCENE into o.w3d; a refused build must
# leave no o.w3d behind (status 99 if it does).
wt_build() {
    local s=0
    "$wt" build "$1" o.w3d || s=$?
    [ "$s" = 0 ] || [ ! -e o.w3d ] || return 99
    return $s
}
export -f wt_build

failed=0
fail() { echo "hostile: $name: $*"; failed=1; }
n=0
for entry in "${cases[@]}"; do
    IFS='|' read name command status err out after <<<"$entry" # "\|" is a | of the command
    n=$((n + 1))
    if [[ $name == window:* ]] && [ "$have_sdl" = 0 -o \( "$have_x" = 0 -a "${command#with_x}" != "$command" \) ]; then
        echo "$name: skipped (no window build or no Xvfb)"
        continue
    fi
    if [[ $name == dev:* && $have_ns == 0 ]] || [[ $name == root:* && $(id -u) != 0 ]]; then
        echo "$name: skipped (needs root and a mount namespace of its own)"
        continue
    fi
    d=$tmp/case$n
    mkdir "$d"
    cp -a "$tmp/seed/." "$d/"
    [[ $name == dev:* ]] && command="scratch_dev || exit 96; $command"
    wrap=()
    [[ $name == dev:* ]] && wrap=(unshare --mount --propagation private)
    got=0
    start=$SECONDS
    (
        cd "$d"
        [ "$sanitized" = 1 ] || ulimit -v 204800
        export FLY_MODES=$d/modes.log
        timeout -k 1 10 "${wrap[@]}" bash -c "$command" >"$d/out" 2>"$d/err"
    ) || got=$?
    [ $((SECONDS - start)) -le 10 ] || fail "took $((SECONDS - start)) seconds"
    [ "$got" = "$status" ] || fail "exit status $got, expected $status"
    if [ "$err" = - ]; then
        [ ! -s "$d/err" ] || fail "standard error: $(head -c 1000 "$d/err")"
    else
        line=$(head -c 1000 "$d/err")
        [[ $(wc -l <"$d/err") -eq 1 && $line =~ ^$err$ ]] ||
            fail "standard error is not the one line '$err': $line"
    fi
    if [ "$out" = "no report" ]; then
        ! grep -q ' frames in ' "$d/out" || fail "a report line: $(grep ' frames in ' "$d/out")"
    else
        grep -qE "^$out in +[0-9]+\.[0-9]{3} seconds; FPS=" "$d/out" ||
            fail "no report line of $out: $(tail -n 1 "$d/out")"
    fi
    if [ -n "$after" ]; then
        (cd "$d" && bash -c "$after" >/dev/null 2>&1) || fail "afterwards, '$after' does not hold"
    fi
    if [ -s "$d/modes.log" ]; then
        last_mode=$(tail -n 1 "$d/modes.log")
        [ "$last_mode" = 3 ] || fail "the display was left in mode '$last_mode', not 3"
    fi
    echo "$name: exit $got, $(head -n 1 "$d/err") $(grep ' frames in ' "$d/out" || true)"
done
[ "$seed_sums" = "$(cd "$tmp/seed" && find . -type f -exec sha256sum {} + | sort)" ] ||
    { echo "hostile: a case changed the files the cases start from"; failed=1; }
[ "$build_sums" = "$(cd "$build" && sha256sum porsh.pcx porsh.tab castle.txt demo.w3d)" ] ||
    { echo "hostile: a case changed the build's data files"; failed=1; }
[ "$failed" -eq 0 ] || exit 1
echo "hostile: $n cases: ok"
