# aarch64-linux-gnu.cmake - cross build for 64-bit ARM Linux, run under qemu
#
#   cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake
#
# Debian's g++-aarch64-linux-gnu builds; qemu-user runs the test programs
# (ctest and the test discovery go through CMAKE_CROSSCOMPILING_EMULATOR). The
# build is the core and its tests with the golden demos: the host front ends
# (libpng, the terminal, the window) would need arm64 libraries and are left
# out (ROOMVIEW_HOST defaults to OFF here).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ROOMVIEW_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${ROOMVIEW_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ROOMVIEW_CROSS_TRIPLE}-g++)
set(ROOMVIEW_CROSS_SYSROOT /usr/${ROOMVIEW_CROSS_TRIPLE})

set(CMAKE_FIND_ROOT_PATH ${ROOMVIEW_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only arm64 libraries, so no host library is linked by mistake.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${ROOMVIEW_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${ROOMVIEW_CROSS_SYSROOT})
