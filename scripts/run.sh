#!/usr/bin/env bash
# Builds everything and starts the flythrough in a window. Without
# arguments it opens the demo world in the explorer (--explore --world
# build/demo.w3d); --classic first runs the flythrough as it is without
# options; other arguments are passed on. It reads its data files from the
# build folder, where the build makes them; it runs in the caller's folder,
# so that screenshots (F12) and the files of --record and --gif land there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set); see README.md for a headless flight to PNG" >&2
  exit 1
fi
if [ $# -eq 0 ]; then
  set -- --explore --world "$root/build/demo.w3d"
elif [ "$1" = --classic ]; then
  shift
fi
exec "$root/build/flyarnd" --data "$root/build" "$@"
