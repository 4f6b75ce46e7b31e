# riscv64-linux-gnu.cmake - cross build for 64-bit RISC-V Linux, run under qemu-riscv64
#
#   cmake -S . -B build-riscv64 --toolchain cmake/riscv64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(ROOMVIEW_CROSS_TRIPLE riscv64-linux-gnu)
set(ROOMVIEW_CROSS_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
