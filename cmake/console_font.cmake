# console_font.cmake - the 8 x 16 console font (code page 437 order), built
# into the program from Debian's console-data font, so that neither the window
# nor the page needs a font file at run time.

set(ROOMVIEW_CONSOLE_FONT "/usr/share/consolefonts/default8x16.psf.gz"
    CACHE FILEPATH "gzip-compressed PSF1 8x16 font in code page 437 order")

# Sets OUT to the generated source that holds the font's bytes.
function(roomview_console_font out)
  if(NOT EXISTS "${ROOMVIEW_CONSOLE_FONT}")
    message(FATAL_ERROR "roomview: console font ${ROOMVIEW_CONSOLE_FONT} not found "
      "(Debian package console-data; tools/setup installs it)")
  endif()
  set(source "${PROJECT_BINARY_DIR}/generated/console_font.cpp")
  add_custom_command(OUTPUT "${source}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/generated"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${ROOMVIEW_CONSOLE_FONT} -DOUTPUT=${source}
            -DSYMBOL=CONSOLE_FONT_PSF -P "${PROJECT_SOURCE_DIR}/cmake/embed_font.cmake"
    DEPENDS "${ROOMVIEW_CONSOLE_FONT}" "${PROJECT_SOURCE_DIR}/cmake/embed_font.cmake"
    COMMENT "Building in the console font"
    VERBATIM)
  set(${out} "${source}" PARENT_SCOPE)
endfunction()
