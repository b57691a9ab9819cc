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
# --help needs no display: the flythrough answers it (or refuses what
# stands beside it) before it opens one.
for arg in "$@"; do
  [ "$arg" = --help ] || continue
  [ "$1" != --classic ] || shift
  usage=$("$root/build/flyarnd" --data "$root/build" "$@") || exit $?
  echo "usage: scripts/run.sh [--classic] [OPTION...]"
  echo "Builds everything, then flies in a window with the data files of build/: without"
  echo "arguments the demo world in the explorer (--explore --world build/demo.w3d); with"
  echo "--classic first, or with options, the flythrough with those options:"
  echo
  printf '%s\n' "$usage"
  exit 0
done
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
