# What cmake --install puts under the prefix: the engine's headers
# (include/flyarnd/, by the sources' paths) and libraries (cmake/layers.cmake),
# the programs and tools, the data files, the CMake package and the
# pkg-config files; and the Debian package made of it (scripts/package.sh).

set(FLYARND_DATA_DIR ${CMAKE_INSTALL_DATADIR}/flyarnd)
set(FLYARND_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/flyarnd)
set(FLYARND_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The installed flythrough finds the data folder from its own place.
file(RELATIVE_PATH data_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/flyarnd)
target_compile_definitions(flyarnd_app PRIVATE FLYARND_DATA_FROM_BIN="${data_from_bin}")

install(TARGETS flyarnd flyarnd-headless RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT programs)
# The tools under names of the engine's own, beside the programs.
foreach(tool worldtool texturetool datagen)
  install(PROGRAMS $<TARGET_FILE:${tool}> DESTINATION ${CMAKE_INSTALL_BINDIR}
          RENAME flyarnd-${tool} COMPONENT programs)
endforeach()

# The data files, and the example worlds with the scenes they are built from.
install(FILES ${CMAKE_BINARY_DIR}/porsh.pcx ${CMAKE_BINARY_DIR}/porsh.tab
              ${CMAKE_BINARY_DIR}/castle.txt ${CMAKE_BINARY_DIR}/demo.w3d
              ${CMAKE_BINARY_DIR}/harbour.w3d
              ${CMAKE_SOURCE_DIR}/tools/worldtool/demo.scene
              ${CMAKE_SOURCE_DIR}/tools/worldtool/harbour.scene
              ${CMAKE_SOURCE_DIR}/tools/worldtool/harbour.png
              ${CMAKE_SOURCE_DIR}/tools/worldtool/boat.obj
        DESTINATION ${FLYARND_DATA_DIR} COMPONENT programs)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        COMPONENT programs FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "*.gif")
install(FILES ${CMAKE_SOURCE_DIR}/cmake/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT programs)

# find_package(flyarnd CONFIG REQUIRED): flyarnd::engine, flyarnd::headless,
# flyarnd::sdl and the layers one by one.
include(CMakePackageConfigHelpers)
install(EXPORT flyarndTargets NAMESPACE flyarnd:: DESTINATION ${FLYARND_CMAKE_DIR}
        COMPONENT dev)
configure_package_config_file(cmake/flyarndConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/flyarndConfig.cmake
                              INSTALL_DESTINATION ${FLYARND_CMAKE_DIR}
                              PATH_VARS FLYARND_DATA_DIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/flyarndConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/flyarndConfig.cmake
              ${CMAKE_BINARY_DIR}/flyarndConfigVersion.cmake
        DESTINATION ${FLYARND_CMAKE_DIR} COMPONENT dev)

# pkg-config: flyarnd (the engine) and flyarnd-headless (with its backend),
# their prefix found from where the files lie.
file(RELATIVE_PATH pc_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
foreach(pc flyarnd flyarnd-headless)
  configure_file(cmake/${pc}.pc.in ${CMAKE_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${pc}.pc DESTINATION ${FLYARND_PKGCONFIG_DIR} COMPONENT dev)
endforeach()

# The Debian package (scripts/package.sh): everything above, installed
# under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME flyarnd)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "flyarnd developers <flyarnd@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small real-time software 3D engine and its flythrough")
set(CPACK_PACKAGE_DESCRIPTION "A real-time 3D engine that renders in software at 320x200 in \
256 colours, with its flythrough over a textured, lit height-map landscape, the world and \
texture tools, and the engine's headers, static libraries, CMake package and pkg-config files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What a program built on the engine links besides it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-dev, libpng-dev, libgif-dev, pkg-config")
set(CPACK_STRIP_FILES ON)
include(CPack)
