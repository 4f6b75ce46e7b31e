# cross-linux.cmake - what every Linux cross build shares; a processor's
# toolchain file sets CMAKE_SYSTEM_PROCESSOR, ROOMVIEW_CROSS_TRIPLE (the
# Debian cross compiler's prefix) and ROOMVIEW_CROSS_QEMU (the qemu-user
# program that runs it) and includes this.
#
# Debian's g++-TRIPLE builds; qemu-user runs the test programs (ctest and the
# test discovery go through CMAKE_CROSSCOMPILING_EMULATOR). The build is the
# core and its tests with the golden demos: the host front ends (libpng, the
# terminal, the window) would need the target's libraries and are left out
# (ROOMVIEW_HOST defaults to OFF in a cross build). -DROOMVIEW_HOST=ON
# -DROOMVIEW_SDL=OFF needs libpng-dev:ARCH, zlib1g-dev:ARCH, libncurses-dev:ARCH
# (tinfo) and the FFmpeg libraries' -dev packages for ARCH (README.md).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${ROOMVIEW_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ROOMVIEW_CROSS_TRIPLE}-g++)
set(ROOMVIEW_CROSS_SYSROOT /usr/${ROOMVIEW_CROSS_TRIPLE})

set(CMAKE_FIND_ROOT_PATH ${ROOMVIEW_CROSS_SYSROOT} /usr/lib/${ROOMVIEW_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the target's libraries, so no host library is linked by
# mistake.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${ROOMVIEW_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_CROSSCOMPILING_EMULATOR ${ROOMVIEW_CROSS_QEMU} -L ${ROOMVIEW_CROSS_SYSROOT})
