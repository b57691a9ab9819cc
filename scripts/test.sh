#!/usr/bin/env bash
# Builds everything and runs every test: the unit and end-to-end tests in a
# release build, the same tests again with AddressSanitizer and
# UndefinedBehaviorSanitizer, the web page in headless Chromium, then every
# fuzz target for a short fixed run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
jobs=$(nproc)

echo "== release build"
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== sanitizer build (address, undefined)"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== the same frames from both builds"
# Frames must not depend on the compiler's optimisations: the soak flight's
# hash over every frame must agree between the release and sanitizer builds.
soak_hash() { (cd "$1" && tests/soak 1500 5 | sed -n 's/.*frame hash \([0-9a-f]*\).*/\1/p'); }
release_hash=$(soak_hash build)
asan_hash=$(soak_hash build-asan)
if [ -z "$release_hash" ] || [ "$release_hash" != "$asan_hash" ]; then
  echo "test.sh: frame hash differs between builds: release '$release_hash', sanitizer '$asan_hash'" >&2
  exit 1
fi
echo "frame hash $release_hash in both builds"

echo "== the web page in headless Chromium"
# The flythrough built with Emscripten, flown in the browser and compared
# with the headless build's frames; the soak flight of the same build, run
# by node, must give the native frame hash, and its SSE2 conversions the x86
# instructions' results.
scripts/web.sh >/dev/null
python3 tests/e2e/web_page.py build build-web/page
node build-web/sse_convert_check.js
web_hash=$(cd build && node ../build-web/soak.js 1500 5 | sed -n 's/.*frame hash \([0-9a-f]*\).*/\1/p')
if [ "$web_hash" != "$release_hash" ]; then
  echo "test.sh: the web build's soak frame hash '$web_hash' is not the native '$release_hash'" >&2
  exit 1
fi
echo "frame hash $web_hash in the web build too"

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzz targets (short runs)"
  scripts/fuzz.sh
fi
