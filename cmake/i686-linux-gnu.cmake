# i686-linux-gnu.cmake - cross build for 32-bit x86 Linux, run by an x86-64 processor itself (elsewhere under qemu-i386)
#
#   cmake -S . -B build-i686 --toolchain cmake/i686-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ROOMVIEW_CROSS_TRIPLE i686-linux-gnu)
set(ROOMVIEW_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)

# The working format is the x87's own long double, as on x86-64; the doubles
# of the fast path go through SSE2, rounded once as there.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# An x86-64 processor runs 32-bit x86 programs itself, through the target's
# own loader: the test programs run there at full speed with the real x87.
# (qemu-i386, which emulates the x87 in software, is for other hosts; its
# threads also stall the drawing bands' tests.)
if(CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ROOMVIEW_CROSS_SYSROOT}/lib/ld-linux.so.2
      --library-path ${ROOMVIEW_CROSS_SYSROOT}/lib)
endif()
