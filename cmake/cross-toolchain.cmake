# Builds for CROSS_ARCH (set by cmake/toolchain-ARCH.cmake) with Debian's
# cross compiler (g++-ARCH-linux-gnu); programs built for it run under
# qemu-user, which finds the target's C and C++ libraries below
# /usr/ARCH-linux-gnu (scripts/test-arch.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${CROSS_ARCH})
set(CMAKE_C_COMPILER ${CROSS_ARCH}-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_ARCH}-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CROSS_ARCH} -L /usr/${CROSS_ARCH}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_ARCH}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
