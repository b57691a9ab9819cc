# The build for aarch64: cmake/cross-toolchain.cmake.
set(CROSS_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-toolchain.cmake)
