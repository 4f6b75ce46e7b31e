# emscripten.cmake - the WebAssembly build (tools/build-web): the page and,
# for node, the core's tests and the golden demos' replay.
#
# The C++ library of Debian's emscripten package lacks two C++20 pieces the
# program uses, std::source_location and std::bit_cast; emscripten-compat/
# gives both from the compiler's built-ins. The fatal stops are C++
# exceptions: WebAssembly's own exception handling carries them. The 128-bit
# vector instructions let the compiler take the fast path's integer passes
# over a row (the narrowings' finish) two values at a time.
#
# ROOMVIEW_WEB_THREADS builds everything, zlib and libpng included, for
# shared memory (-pthread): the page whose frames are drawn by a pool of
# workers, which only a page served with the cross-origin isolation headers
# may load. Its tree (tools/build-web puts it in build-web/threads) builds
# the page alone.
option(ROOMVIEW_WEB_THREADS "Build the page that draws on several threads (shared memory)" OFF)
set(ROOMVIEW_SDL OFF CACHE BOOL "" FORCE)
set(ROOMVIEW_BENCH OFF CACHE BOOL "" FORCE)
include_directories(SYSTEM "$<$<COMPILE_LANGUAGE:CXX>:${CMAKE_CURRENT_LIST_DIR}/emscripten-compat>")
add_compile_options(-fwasm-exceptions -msimd128
  "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/emscripten-compat/compat.h>")
add_link_options(-fwasm-exceptions -msimd128 -sALLOW_MEMORY_GROWTH=1)
if(ROOMVIEW_WEB_THREADS)
  add_compile_options(-pthread)
  add_link_options(-pthread)
endif()
