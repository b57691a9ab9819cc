# The web page: the engine and the flythrough's main on the web backend,
# built with Emscripten into a static folder (page/ in the build tree):
# index.html, page.js, flyarnd.js, flyarnd.wasm and flyarnd.data, the data
# files and the two example worlds of WEB_DATA packed as the program's current
# folder.
set(WEB_DATA "" CACHE PATH "Folder with porsh.pcx, porsh.tab, castle.txt, demo.w3d and harbour.w3d")
if(NOT EXISTS "${WEB_DATA}/porsh.pcx" OR NOT EXISTS "${WEB_DATA}/demo.w3d"
   OR NOT EXISTS "${WEB_DATA}/harbour.w3d")
  message(FATAL_ERROR "WEB_DATA (${WEB_DATA}) lacks the data files: scripts/web.sh makes them first")
endif()

# SSE2 and SSE4.1 intrinsics map onto WebAssembly's 128-bit SIMD; two
# conversions that Emscripten's header emulates lane by lane come from
# sse_convert.h, and the eight-lane road's AVX2 forms from wide_forms.h.
foreach(layer math platform video image world render app)
  target_compile_options(flyarnd_${layer} PUBLIC -msimd128 -msse4.1
                         "SHELL:-include ${CMAKE_SOURCE_DIR}/platform/web/wide_forms.h")
endforeach()

# The web backend, linked whole like the native ones (wasm-ld takes the
# same flags).
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE "LINKER:--whole-archive" "<LINK_ITEM>"
    "LINKER:--no-whole-archive")
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)
engine_backend(web DIRS platform/web LINKS flyarnd_platform)
set(WEB_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
set(WEB_DATA_FILES ${WEB_DATA}/porsh.pcx ${WEB_DATA}/porsh.tab ${WEB_DATA}/castle.txt
                   ${WEB_DATA}/demo.w3d ${WEB_DATA}/harbour.w3d)

# web_program(NAME SOURCES files... OPTIONS options...): NAME.js and its wasm
# on the web backend, linked with OPTIONS besides the common ones. ASYNCIFY lets main's
# blocking loops yield to the browser; only the calls that can reach the
# yield are instrumented (no function pointers lie on the way).
function(web_program name)
  cmake_parse_arguments(PARSE_ARGV 1 WEB "" "" "SOURCES;OPTIONS")
  add_executable(${name} ${WEB_SOURCES})
  target_link_libraries(${name} PRIVATE backend_web flyarnd_app)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  # The emulated PC's memories are static arrays of some 20 MB: the program
  # starts with room for them and its stack, and grows for the rest.
  target_link_options(${name} PRIVATE -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT=1
                      -sEXIT_RUNTIME=1 -sINITIAL_MEMORY=64MB -sALLOW_MEMORY_GROWTH=1
                      ${WEB_OPTIONS})
  set_target_properties(${name} PROPERTIES SUFFIX .js LINK_DEPENDS "${WEB_DATA_FILES}")
endfunction()

# The flythrough in the page, its data files and the example worlds preloaded as
# its current folder (?world=demo.w3d or ?world=harbour.w3d flies that).
foreach(file ${WEB_DATA_FILES})
  get_filename_component(name ${file} NAME)
  list(APPEND preload "SHELL:--preload-file ${file}@/${name}")
  list(APPEND embed "SHELL:--embed-file ${file}@/${name}")
endforeach()
# A factory (createFlyarnd), so that the page runs the program afresh for
# each flight; module_end.js ends it when main truly returns.
web_program(flyarnd SOURCES app/flyarnd.cpp
            OPTIONS -sENVIRONMENT=web -sMODULARIZE=1 -sEXPORT_NAME=createFlyarnd
                    --pre-js ${CMAKE_SOURCE_DIR}/platform/web/module_end.js ${preload})
set_property(TARGET flyarnd APPEND PROPERTY LINK_DEPENDS
             ${CMAKE_SOURCE_DIR}/platform/web/module_end.js)
set_target_properties(flyarnd PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${WEB_PAGE_DIR})

# soak.js: the soak flight (tests/soak) of the same build, run by node with
# node_page.js in place of the page; its frame hash must be the native
# build's (scripts/test.sh).
web_program(soak SOURCES tests/soak/soak.cpp
            OPTIONS -sENVIRONMENT=node -sSINGLE_FILE=1
                    --pre-js ${CMAKE_SOURCE_DIR}/platform/web/node_page.js ${embed})

# sse_convert_check.js and wide_forms_check.js: the conversions of
# sse_convert.h and the AVX2 forms of wide_forms.h against the x86
# instructions' results, run by node (scripts/test.sh).
foreach(check sse_convert_check wide_forms_check)
  add_executable(${check} tests/web/${check}.cpp)
  target_link_libraries(${check} PRIVATE engine) # for its compile options
  target_include_directories(${check} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(${check} PRIVATE -sENVIRONMENT=node -sSINGLE_FILE=1)
  set_target_properties(${check} PROPERTIES SUFFIX .js)
endforeach()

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
