# The program on a desktop: its icon (drawn by tools/icongen.cpp) and a
# .desktop entry that opens the demo world in the explorer, installed with
# the data files they need (cmake/install.cmake). The entry names the
# program and the world by their full paths, which are known only as it is
# installed (cmake --install --prefix DIR, or the package's /usr), so it is
# written then.
include(GNUInstallDirs)

add_executable(icongen ${CMAKE_SOURCE_DIR}/tools/icongen.cpp)
target_link_libraries(icongen PRIVATE PNG::PNG)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/flyarnd.png
                   COMMAND icongen ${CMAKE_BINARY_DIR}/flyarnd.png
                   DEPENDS icongen
                   COMMENT "Drawing the program's icon"
                   VERBATIM)
add_custom_target(icon ALL DEPENDS ${CMAKE_BINARY_DIR}/flyarnd.png)

install(CODE "
  set(FLYARND_BIN \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(FLYARND_DATA \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/flyarnd\")
  configure_file(\"${CMAKE_SOURCE_DIR}/platform/desktop/flyarnd.desktop.in\"
                 \"${CMAKE_BINARY_DIR}/desktop/flyarnd.desktop\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/desktop/flyarnd.desktop\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")"
  COMPONENT programs)
install(FILES ${CMAKE_BINARY_DIR}/flyarnd.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps COMPONENT programs)
