#!/usr/bin/env bash
# Builds everything and runs every test: the unit and end-to-end tests in a
# release build (the web page in headless Chromium among them), the same
# tests again with AddressSanitizer and UndefinedBehaviorSanitizer, the frame
# sums from a clang build, the unit tests built for 64-bit ARM and the
# readers' tests and frame sums built for big-endian s390x under qemu-user,
# every fuzz target for a short fixed run, then which vector roads of the
# fast renderer ran and which could not.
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

echo "== the frame sums from a clang build"
# The same frames from the other compiler: the castle and demo flights'
# committed sums, and the harbour's (the unit tests' program alone, with clang).
if [ ! -f build-clang/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build build-clang --target engine_tests
build-clang/tests/engine_tests --gtest_brief=1 \
  --gtest_filter='CastleFlight.*:*DemoWorld.FramesOfBothPathsMatchTheCommittedSums/*'

echo "== aarch64 under qemu-user (unit tests, frame sums)"
# All but the long flights that test no processor's own code (what they
# compare the native builds compare): emulated they take minutes.
scripts/test-arch.sh aarch64 \
  -E 'SplitTerrain.NoFrameOfTheCastleFlight|FramesDrawnInBands|CountersAddUp|FlightShowsAtLeastTen'
echo "== s390x (big-endian) under qemu-user (readers and writers, frame sums)"
scripts/test-arch.sh s390x -R '^(Pcx|WorldFileTest|RenderTexSet|FlightScript|DataFiles|AltitudeTest|FlyWorld|VideoTest|Video/)|^CastleFlight.FramesMatch|DemoWorld.FramesOfBoth.*/demo$'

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

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzz targets (short runs)"
  scripts/fuzz.sh
fi

echo "== vector roads of the fast renderer"
echo "$(uname -m), this machine: $(build/tests/vector_roads)"
for arch in aarch64 s390x; do
  echo "$arch under qemu-user: $(qemu-$arch -L /usr/$arch-linux-gnu build-$arch/vector_roads)"
done
