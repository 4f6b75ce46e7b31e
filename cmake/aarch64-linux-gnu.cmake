# aarch64-linux-gnu.cmake - cross build for 64-bit ARM Linux, run under qemu-aarch64
#
#   cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ROOMVIEW_CROSS_TRIPLE aarch64-linux-gnu)
set(ROOMVIEW_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
