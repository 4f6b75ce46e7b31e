# web_png.cmake - zlib and libpng for the page, compiled by emscripten from
# Debian's source packages, so that the page writes its pictures with the
# same encoder as the native program
#
# tools/debian-source fetches and unpacks each source package once into
# ROOMVIEW_DEBIAN_SOURCES (kept when the build folder is cleaned if it lies
# outside it). Defines roomview_web_png, which brings zlib with it.
set(ROOMVIEW_DEBIAN_SOURCES "${PROJECT_BINARY_DIR}/debian-sources" CACHE PATH
    "Where tools/debian-source unpacks the page's zlib and libpng")
enable_language(C)

# Sets OUT to the unpacked tree of Debian's source PACKAGE.
function(roomview_debian_source package out)
  execute_process(
    COMMAND "${PROJECT_SOURCE_DIR}/tools/debian-source" "${package}" "${ROOMVIEW_DEBIAN_SOURCES}"
    OUTPUT_VARIABLE tree OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed)
  if(failed OR NOT IS_DIRECTORY "${tree}")
    message(FATAL_ERROR "roomview: the page needs Debian's ${package} sources (tools/debian-source)")
  endif()
  set(${out} "${tree}" PARENT_SCOPE)
endfunction()

roomview_debian_source(zlib ZLIB_TREE)
roomview_debian_source(libpng1.6 PNG_TREE)

# The compression and checksums libpng's writer and reader use; no gz files.
set(ZLIB_SOURCES adler32 compress crc32 deflate infback inffast inflate inftrees trees uncompr zutil)
list(TRANSFORM ZLIB_SOURCES PREPEND "${ZLIB_TREE}/")
list(TRANSFORM ZLIB_SOURCES APPEND ".c")
add_library(roomview_web_zlib STATIC ${ZLIB_SOURCES})
target_include_directories(roomview_web_zlib SYSTEM PUBLIC "${ZLIB_TREE}")
# Their sources are not ours to keep warning-free.
target_compile_options(roomview_web_zlib PRIVATE -w)

set(PNG_SOURCES png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset
    pngtrans pngwio pngwrite pngwtran pngwutil)
list(TRANSFORM PNG_SOURCES PREPEND "${PNG_TREE}/")
list(TRANSFORM PNG_SOURCES APPEND ".c")
# The library's default configuration, as its own build makes it.
set(PNG_CONFIG_DIR "${PROJECT_BINARY_DIR}/web-png")
configure_file("${PNG_TREE}/scripts/pnglibconf.h.prebuilt" "${PNG_CONFIG_DIR}/pnglibconf.h" COPYONLY)
add_library(roomview_web_png STATIC ${PNG_SOURCES})
target_include_directories(roomview_web_png SYSTEM PUBLIC "${PNG_TREE}" "${PNG_CONFIG_DIR}")
target_compile_options(roomview_web_png PRIVATE -w)
target_link_libraries(roomview_web_png PUBLIC roomview_web_zlib)
