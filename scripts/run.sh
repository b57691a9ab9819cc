#!/usr/bin/env bash
# Builds everything and starts the flythrough in a window, in the build folder
# where the data files are made.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set); see README.md for a headless flight to PNG" >&2
  exit 1
fi
cd build
exec ./flyarnd "$@"
