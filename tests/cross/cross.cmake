# The tree built for another processor (scripts/test-arch.sh): the engine,
# the headless flythrough, the data files and the unit tests, run under
# qemu-user through CMAKE_CROSSCOMPILING_EMULATOR. The target has no SDL,
# libpng or giflib here, so the headless backend writes no PNG or GIF and
# the world builder reads no height picture (tests/cross/no_images.cpp); its
# OBJ reader is built from tinyobjloader's header (tests/cross/tinyobj.cpp);
# the tests of those are left out (ENGINE_NO_IMAGE_LIBS). GoogleTest is
# built from the sources Debian ships.
set_property(DIRECTORY APPEND PROPERTY INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR})
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(NO_IMAGES ${CMAKE_SOURCE_DIR}/tests/cross/no_images.cpp)
engine_layer(capture DIRS platform/capture EXCLUDE platform/capture/png.cpp
             platform/capture/gif.cpp LINKS flyarnd_platform flyarnd_world)
target_sources(flyarnd_capture PRIVATE ${NO_IMAGES})
engine_backend(headless DIRS platform/headless LINKS flyarnd_capture)

add_executable(flyarnd-headless app/flyarnd.cpp)
target_link_libraries(flyarnd-headless PRIVATE backend_headless flyarnd_app)

file(GLOB DATAGEN_SOURCES CONFIGURE_DEPENDS tools/datagen/*.cpp)
add_library(datagen_lib STATIC ${DATAGEN_SOURCES})
file(GLOB WORLDTOOL_SOURCES CONFIGURE_DEPENDS tools/worldtool/*.cpp)
list(FILTER WORLDTOOL_SOURCES EXCLUDE REGEX "worldtool/(worldtool|picture)\\.cpp$")
add_library(worldtool_lib STATIC ${WORLDTOOL_SOURCES} tests/cross/tinyobj.cpp)
target_link_libraries(worldtool_lib PUBLIC flyarnd_world flyarnd_render flyarnd_capture)

file(GLOB UNIT_TEST_SOURCES CONFIGURE_DEPENDS tests/*_test.cpp)
list(FILTER UNIT_TEST_SOURCES EXCLUDE REGEX "/(capture_gif|worldtool|render_largeworld)_test\\.cpp$")
add_executable(engine_tests ${UNIT_TEST_SOURCES})
target_link_libraries(engine_tests PRIVATE backend_headless flyarnd_app datagen_lib worldtool_lib
                                           GTest::gtest_main)
target_compile_definitions(engine_tests PRIVATE ENGINE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                ENGINE_NO_IMAGE_LIBS=1)

add_executable(vector_roads tests/vector_roads.cpp)
target_link_libraries(vector_roads PRIVATE backend_headless engine)

enable_testing()
include(GoogleTest)
# Left to the native builds: under qemu-user a guest keeps no address-space
# limit of its own, and a death test in the "threadsafe" style cannot run
# the test program again; the harbour world is built on a PNG height
# picture.
set(CROSS_LEFT_OUT *OutOfMemory*:*UnderAMemoryLimit*:*CannotBeAllocated*
                   WorldMemory.FailedAllocationsReportZero *CaptureIntoMissingFolder* */harbour)
list(JOIN CROSS_LEFT_OUT : CROSS_LEFT_OUT_FILTER)
gtest_discover_tests(engine_tests DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
                     TEST_FILTER -${CROSS_LEFT_OUT_FILTER} PROPERTIES LABELS unit)
