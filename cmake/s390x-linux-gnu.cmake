# s390x-linux-gnu.cmake - cross build for IBM Z Linux, a big-endian processor, run under qemu-s390x
#
#   cmake -S . -B build-s390x --toolchain cmake/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(ROOMVIEW_CROSS_TRIPLE s390x-linux-gnu)
set(ROOMVIEW_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
