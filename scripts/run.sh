#!/usr/bin/env bash
# Builds everything and starts the flythrough in a window. It reads its data
# files from the build folder, where the build makes them; it runs in the
# caller's folder, so that screenshots (F12) and the files of --record and
# --gif land there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set); see README.md for a headless flight to PNG" >&2
  exit 1
fi
exec "$root/build/flyarnd" --data "$root/build" "$@"
