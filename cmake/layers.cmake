# The engine's layers as static libraries.
#
# A layer's headers are reachable, by the same paths the sources use
# ("render/eng3d.h"), only through a tree of links of its own in the build
# folder (layers/NAME). A library's include path holds its own tree and, by
# its links, the trees of the layers below it; the top of the sources is not
# on it. So an include of a higher layer's header does not compile.

# engine_layer(NAME DIRS dir... [EXCLUDE file...] [LINKS target...]
#              [INSTALL] [EXPORT_NAME name]): the static library flyarnd_NAME
# (libflyarnd-NAME.a) of the sources in DIRS but EXCLUDE, linking LINKS.
# INSTALL installs it and its headers (include/flyarnd/DIR/) as
# flyarnd::NAME, or flyarnd::EXPORT_NAME.
function(engine_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "INSTALL" "EXPORT_NAME" "DIRS;EXCLUDE;LINKS")
  set(tree ${CMAKE_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${tree})
  set(sources)
  foreach(dir ${LAYER_DIRS})
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
         ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${dir_sources})
    file(MAKE_DIRECTORY ${tree}/${dir})
    foreach(header ${headers})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${header} ${tree}/${header} SYMBOLIC)
    endforeach()
    if(LAYER_INSTALL)
      list(TRANSFORM headers PREPEND ${CMAKE_SOURCE_DIR}/)
      install(FILES ${headers} DESTINATION ${FLYARND_INCLUDE_DIR}/${dir} COMPONENT dev)
    endif()
  endforeach()
  foreach(file ${LAYER_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${file})
  endforeach()
  add_library(flyarnd_${name} STATIC ${sources})
  if(NOT LAYER_EXPORT_NAME)
    set(LAYER_EXPORT_NAME ${name})
  endif()
  set_target_properties(flyarnd_${name} PROPERTIES OUTPUT_NAME flyarnd-${name}
                        EXPORT_NAME ${LAYER_EXPORT_NAME})
  # Installed, a program includes <flyarnd/render/eng3d.h>, and the headers'
  # own includes ("math/defs3d.h") resolve inside include/flyarnd.
  target_include_directories(flyarnd_${name} PUBLIC $<BUILD_INTERFACE:${tree}>
                             $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
                             $<INSTALL_INTERFACE:${FLYARND_INCLUDE_DIR}>)
  target_link_libraries(flyarnd_${name} PUBLIC ${LAYER_LINKS})
  if(LAYER_INSTALL)
    install(TARGETS flyarnd_${name} EXPORT flyarndTargets
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  endif()
endfunction()

# engine_backend(NAME DIRS dir... [LINKS target...]): a layer that the
# platform layer calls into, and backend_NAME, which links it whole: the
# program itself calls nothing of it, so the linker would otherwise take
# none of its objects.
# Installed, backend_NAME is flyarnd::NAME and the library flyarnd::NAME_archive.
function(engine_backend name)
  engine_layer(${name} ${ARGN} EXPORT_NAME ${name}_archive)
  add_library(backend_${name} INTERFACE)
  target_link_libraries(backend_${name} INTERFACE
    "$<BUILD_INTERFACE:$<LINK_LIBRARY:WHOLE_ARCHIVE,flyarnd_${name}>>"
    "$<INSTALL_INTERFACE:$<LINK_LIBRARY:WHOLE_ARCHIVE,flyarnd::${name}_archive>>" engine)
  set_target_properties(backend_${name} PROPERTIES EXPORT_NAME ${name})
  if("INSTALL" IN_LIST ARGN)
    install(TARGETS backend_${name} EXPORT flyarndTargets)
  endif()
endfunction()
