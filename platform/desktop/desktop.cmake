# The program on a desktop: its icon (drawn by tools/icongen.cpp) and a
# .desktop entry that opens the demo world in the explorer, both written
# into the build folder, and installed with the data files they need.
include(GNUInstallDirs)
set(FLYARND_BIN ${CMAKE_INSTALL_FULL_BINDIR})
set(FLYARND_DATA ${CMAKE_INSTALL_FULL_DATADIR}/flyarnd)
configure_file(${CMAKE_SOURCE_DIR}/platform/desktop/flyarnd.desktop.in
               ${CMAKE_BINARY_DIR}/flyarnd.desktop @ONLY)

add_executable(icongen ${CMAKE_SOURCE_DIR}/tools/icongen.cpp)
target_link_libraries(icongen PRIVATE PNG::PNG)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/flyarnd.png
                   COMMAND icongen ${CMAKE_BINARY_DIR}/flyarnd.png
                   DEPENDS icongen
                   COMMENT "Drawing the program's icon"
                   VERBATIM)
add_custom_target(icon ALL DEPENDS ${CMAKE_BINARY_DIR}/flyarnd.png)

install(FILES ${CMAKE_BINARY_DIR}/flyarnd.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/flyarnd.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
install(FILES ${CMAKE_BINARY_DIR}/porsh.pcx ${CMAKE_BINARY_DIR}/porsh.tab
              ${CMAKE_BINARY_DIR}/castle.txt ${CMAKE_BINARY_DIR}/demo.w3d
        DESTINATION ${CMAKE_INSTALL_DATADIR}/flyarnd)
