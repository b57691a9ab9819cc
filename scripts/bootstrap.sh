#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing.
# Does nothing (and asks for nothing) when they are all there. Packages
# named as arguments are installed beside them: scripts/bootstrap.sh NAME...
set -euo pipefail

PACKAGES=(
  "$@"                               # what the caller names besides (scripts/test-arch.sh)
  cmake ninja-build g++ pkg-config
  clang libclang-rt-14-dev          # fuzz targets (libFuzzer)
  libsdl2-dev                        # the window, keyboard and mouse
  libgtest-dev                       # tests
  libpng-dev                         # PNG screenshots
  libbenchmark-dev                   # micro-benchmarks
  xvfb xdotool imagemagick x11-apps x11-utils  # end-to-end test of the real window
  openbox                            # a window manager for its full-screen test
  valgrind
  libgif-dev                         # animated GIFs of flights
  libimagequant-dev                  # colour reduction of imported textures (texture tool only)
  emscripten                         # the web page build
  chromium chromium-driver           # the web page's browser test
  libtinyobjloader-dev               # OBJ models in the world builder
  libhwy-dev libsimde-dev            # portable vector code of the fast path
  dpkg-dev                           # the Debian package and its checks
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "bootstrap.sh: installing ${missing[*]}" >&2
SUDO=()
[ "$(id -u)" -ne 0 ] && SUDO=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq "${missing[@]}" >&2
