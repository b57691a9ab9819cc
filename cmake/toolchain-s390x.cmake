# The build for s390x: cmake/cross-toolchain.cmake.
set(CROSS_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross-toolchain.cmake)
