# The web page: the engine and the flythrough's main on the web backend,
# built with Emscripten into a static folder (page/ in the build tree):
# index.html, page.js, flyarnd.js, flyarnd.wasm and flyarnd.data, the data
# files of WEB_DATA packed as the program's current folder.
set(WEB_DATA "" CACHE PATH "Folder with porsh.pcx, porsh.tab and castle.txt")
if(NOT EXISTS "${WEB_DATA}/porsh.pcx")
  message(FATAL_ERROR "WEB_DATA (${WEB_DATA}) has no porsh.pcx: scripts/web.sh writes the data first")
endif()

# SSE2 intrinsics map onto WebAssembly's 128-bit SIMD.
target_compile_options(engine PUBLIC -msimd128 -msse2)

file(GLOB WEB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/web/*.cpp)
set(WEB_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
set(WEB_DATA_FILES ${WEB_DATA}/porsh.pcx ${WEB_DATA}/porsh.tab ${WEB_DATA}/castle.txt)
add_executable(flyarnd app/flyarnd.cpp ${WEB_SOURCES})
target_link_libraries(flyarnd PRIVATE engine)
# ASYNCIFY lets main's blocking loops yield to the browser; only the calls
# that can reach the yield are instrumented (no function pointers on the way).
target_link_options(flyarnd PRIVATE
  -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT=1
  -sENVIRONMENT=web -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1
  "SHELL:--preload-file ${WEB_DATA}/porsh.pcx@/porsh.pcx"
  "SHELL:--preload-file ${WEB_DATA}/porsh.tab@/porsh.tab"
  "SHELL:--preload-file ${WEB_DATA}/castle.txt@/castle.txt")
set_target_properties(flyarnd PROPERTIES
  SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${WEB_PAGE_DIR}
  LINK_DEPENDS "${WEB_DATA_FILES}")

# The page itself, beside the program.
foreach(file index.html page.js)
  add_custom_command(OUTPUT ${WEB_PAGE_DIR}/${file}
                     COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/platform/web/${file}
                             ${WEB_PAGE_DIR}/${file}
                     DEPENDS ${CMAKE_SOURCE_DIR}/platform/web/${file}
                     VERBATIM)
  list(APPEND WEB_PAGE_FILES ${WEB_PAGE_DIR}/${file})
endforeach()
add_custom_target(page ALL DEPENDS ${WEB_PAGE_FILES})
