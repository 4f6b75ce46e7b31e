# windows.cmake - what the Windows build (cmake/x86_64-w64-mingw32.cmake) adds
#
# The host side's libraries are built from Debian's source packages with the
# same toolchain into BUILD/deps once, at the first configure
# (tools/windows-deps); pkg-config then finds only them.
set(ROOMVIEW_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/deps/prefix")
# pkg-config sees no library of this machine's: only the toolchain's own, or
# the Windows libraries built for roomview.
set(ENV{PKG_CONFIG_LIBDIR} "${ROOMVIEW_CROSS_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
if(ROOMVIEW_HOST)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${ROOMVIEW_WINDOWS_DEPS}")
  set(ENV{PKG_CONFIG_LIBDIR} "${ROOMVIEW_WINDOWS_DEPS}/lib/pkgconfig")
  message(STATUS "roomview: the Windows libraries (zlib, libpng, SDL2) in ${CMAKE_BINARY_DIR}/deps")
  execute_process(COMMAND "${PROJECT_SOURCE_DIR}/tools/windows-deps" "${CMAKE_BINARY_DIR}/deps"
                  RESULT_VARIABLE ROOMVIEW_DEPS_RESULT)
  if(NOT ROOMVIEW_DEPS_RESULT EQUAL 0)
    message(FATAL_ERROR "roomview: the Windows libraries could not be built (see above)")
  endif()
endif()
# Windows 7 on; the C library's POSIX localtime_r (mingw-w64 has it on request).
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX _POSIX_THREAD_SAFE_FUNCTIONS)
