#!/usr/bin/env bash
# Builds the engine, the headless flythrough and the unit tests for another
# processor with Debian's cross compiler, and runs the tests under qemu-user
# (the castle and demo flights' frame sums among them):
#   scripts/test-arch.sh aarch64       64-bit ARM, into build-aarch64/
#   scripts/test-arch.sh s390x         big-endian, into build-s390x/
# Options after the processor go to ctest (-R PATTERN, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:-}
case $arch in
  aarch64 | s390x) ;;
  *)
    echo "test-arch.sh: '$arch': give the processor to build for: aarch64 or s390x" >&2
    exit 2
    ;;
esac
shift
scripts/bootstrap.sh "g++-$arch-linux-gnu" qemu-user
scripts/build.sh "build-$arch" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$arch.cmake
ctest --test-dir "build-$arch" --output-on-failure -j"$(nproc)" "$@"
