# x86_64-w64-mingw32.cmake - cross build of roomview.exe for 64-bit Windows
#
#   cmake --workflow --preset windows
#
# Debian's g++-mingw-w64-x86-64-posix builds (the posix flavour: C++ threads);
# wine64 runs the test programs through tools/wine-run, in a Wine prefix of the
# build folder's own. The libraries the host side needs (SDL2, libpng, zlib)
# are built from Debian's source packages with this same toolchain into the
# build folder (cmake/windows.cmake); nothing else of the target's is used.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ROOMVIEW_CROSS_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ROOMVIEW_CROSS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ROOMVIEW_CROSS_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ROOMVIEW_CROSS_TRIPLE}-windres)
# The -posix compiler names hide the tools' prefix from CMake's own search.
set(CMAKE_STRIP ${ROOMVIEW_CROSS_TRIPLE}-strip)
set(ROOMVIEW_CROSS_SYSROOT /usr/${ROOMVIEW_CROSS_TRIPLE})

# The toolchain's own files; cmake/windows.cmake adds the prefix of the
# libraries built for roomview (this file is read again for every check
# the configure step compiles, each in a folder of its own, so the build
# folder is not known here).
set(CMAKE_FIND_ROOT_PATH ${ROOMVIEW_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config finds the Windows libraries, linked statically. Where it looks is
# set by cmake/windows.cmake, not here: this file is read again for every check
# the configure step compiles, in the same process, and would point it back.
set(PKG_CONFIG_ARGN --static)

# One self-contained roomview.exe: the C and C++ run times and the thread
# library linked in, so it runs with the system's DLLs alone.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run")
