#!/usr/bin/env bash
# Makes the Debian package of the release build with CPack: the programs,
# the tools, the data files, the engine's headers and static libraries, its
# CMake package and pkg-config files, the documentation and the licences,
# installed under /usr.
#   scripts/package.sh [FOLDER]     writes FOLDER/flyarnd_VERSION_ARCH.deb
#                                   (default build/package) and names it
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/package}
scripts/bootstrap.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
mkdir -p "$out"
cpack --config build/CPackConfig.cmake -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"
ls "$out"/flyarnd_*.deb
