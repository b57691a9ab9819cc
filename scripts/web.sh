#!/usr/bin/env bash
# Builds the flythrough as a web page with Emscripten: a static folder,
# build-web/page/ (index.html, page.js, flyarnd.js, flyarnd.wasm and
# flyarnd.data with the data files and the example worlds), that any static
# file server can serve.
#
#   scripts/web.sh                 build the page and print its folder
#   scripts/web.sh --serve [PORT]  build it and serve it on localhost (8000)
set -euo pipefail
cd "$(dirname "$0")/.."

# serve check|serve PORT: binds 127.0.0.1:PORT (check: only that), or fails
# with one line, such as a port that another program serves; serve then
# says so and serves the page until Ctrl+C.
serve() {
  python3 -c '
import functools, http.server, sys
how, port = sys.argv[1], int(sys.argv[2])
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory="build-web/page")
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
except OSError as e:
    sys.exit("web.sh: cannot serve on port %d: %s" % (port, e.strerror))
if how == "serve":
    print("web.sh: serving it at http://127.0.0.1:%d/ (Ctrl+C stops)" % port, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
' "$@"
}

serve=0 port=8000
case "${1:-}" in
  "") ;;
  --serve)
    serve=1
    if [ $# -ge 2 ]; then port=$2; fi
    # At most five digits first: a longer number is no integer to test.
    if ! [[ "$port" =~ ^[0-9]{1,5}$ ]] || [ $((10#$port)) -lt 1 ] || [ $((10#$port)) -gt 65535 ]; then
      echo "web.sh: port '$port' is not a number from 1 to 65535" >&2
      exit 2
    fi
    port=$((10#$port))
    serve check "$port" || exit 1 ;;
  *)
    echo "web.sh: unknown option '$1'; usage: scripts/web.sh [--serve [PORT]]" >&2
    exit 2 ;;
esac

scripts/bootstrap.sh

# The data files and the example worlds come from the native tools of the
# release build tree.
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build build --target datafiles demoworld harbourworld >/dev/null

# Emscripten's JavaScript optimizer needs Debian's acorn, which a node that
# is not Debian's own does not find by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
if [ ! -f build-web/build.ninja ]; then
  emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DWEB_DATA="$PWD/build" >/dev/null
fi
cmake --build build-web
echo "web.sh: the page is in build-web/page/"

if [ "$serve" = 1 ]; then
  serve serve "$port"
fi
