# emscripten.cmake - the WebAssembly build (tools/build-web): the page and,
# for node, the core's tests and the golden demos' replay.
#
# The C++ library of Debian's emscripten package lacks two C++20 pieces the
# program uses, std::source_location and std::bit_cast; emscripten-compat/
# gives both from the compiler's built-ins. The fatal stops are C++
# exceptions: WebAssembly's own exception handling carries them.
set(ROOMVIEW_SDL OFF CACHE BOOL "" FORCE)
set(ROOMVIEW_BENCH OFF CACHE BOOL "" FORCE)
include_directories(SYSTEM "${CMAKE_CURRENT_LIST_DIR}/emscripten-compat")
add_compile_options(-fwasm-exceptions
  "SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/emscripten-compat/compat.h")
add_link_options(-fwasm-exceptions -sALLOW_MEMORY_GROWTH=1)
