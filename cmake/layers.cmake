# layers.cmake - one static library per layer, each seeing only itself and the
# layers below it
#
# Bottom up: pc (the emulated machine), scene (6-byte reals, scene tables,
# program state), raster, geometry, shell (start-up and frame loop), host
# (entry, front ends, files). A header is always included as "LAYER/name.h".
# Each layer's folder is reached through an include root of its own,
# build/layers/LAYER, which holds nothing but a link LAYER -> src/LAYER; a
# target gets that root only by linking the layer's library, directly or
# through the layers above. So no header of a higher layer is on a lower
# layer's include path, and an upward include fails to compile.

# Sets OUT to the include root of LAYER, making it on first use.
function(roomview_layer_root layer out)
  set(root "${PROJECT_BINARY_DIR}/layers/${layer}")
  if(NOT IS_SYMLINK "${root}/${layer}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${layer}" "${root}/${layer}" SYMBOLIC)
  endif()
  set(${out} "${root}" PARENT_SCOPE)
endfunction()

# roomview_library(TARGET LAYER SOURCES file... [DEPENDS target...])
# A static library of LAYER's sources (paths relative to the calling folder),
# exposing LAYER's include root and those of the libraries it depends on.
function(roomview_library target layer)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "SOURCES;DEPENDS")
  add_library(${target} STATIC ${ARG_SOURCES})
  roomview_layer_root(${layer} root)
  target_include_directories(${target} PUBLIC "${root}")
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
endfunction()
