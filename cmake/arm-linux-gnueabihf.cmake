# arm-linux-gnueabihf.cmake - cross build for 32-bit ARM Linux (hard float, ARMv7), run under qemu-arm
#
#   cmake -S . -B build-armhf --toolchain cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(ROOMVIEW_CROSS_TRIPLE arm-linux-gnueabihf)
set(ROOMVIEW_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
