#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh DIR [cmake options...]
# The first call configures DIR with the options given; a later call with
# other options applies them to the existing tree (cmake -D... DIR), one
# with the same options or none only builds.
set -euo pipefail
dir=$1; shift
cd "$(dirname "$0")/.."
stamp=$dir/.build-options
wanted=$(printf '%s\n' "$@")
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  printf '%s' "$wanted" >"$stamp"
elif [ $# -gt 0 ] && [ "$wanted" != "$(cat "$stamp" 2>/dev/null)" ]; then
  echo "build.sh: $dir: applying $*" >&2
  cmake -S . -B "$dir" "$@" >/dev/null
  printf '%s' "$wanted" >"$stamp"
fi
cmake --build "$dir"
