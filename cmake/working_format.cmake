# working_format.cmake - which implementation of the 80-bit working format
#
#   -DROOMVIEW_WORKING_FORMAT=x87    the host's long double: the x87 extended
#                                    format itself, on x86-64 and 32-bit x86 only
#                                    (the default there)
#   -DROOMVIEW_WORKING_FORMAT=soft   the same format computed with 64-bit integers
#                                    (the default everywhere else)
#
# Both give the same bits. The software one assumes 8-bit bytes, 64-bit
# integers and a double that is IEEE binary64 (6-byte reals widen through it,
# and the fast path converts to it); a host without them is refused here
# rather than computing other pictures. Its 128-bit steps are the compiler's
# unsigned __int128 where it has one, 64-bit halves elsewhere (scene/wide_int.h).
set(ROOMVIEW_X86_64 OFF)
set(ROOMVIEW_X87_HOST OFF)
if(NOT EMSCRIPTEN)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(ROOMVIEW_X86_64 ON)
    set(ROOMVIEW_X87_HOST ON)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^i[3-6]86$")
    set(ROOMVIEW_X87_HOST ON)
  endif()
endif()
if(ROOMVIEW_X87_HOST)
  set(ROOMVIEW_DEFAULT_FORMAT x87)
else()
  set(ROOMVIEW_DEFAULT_FORMAT soft)
endif()
set(ROOMVIEW_WORKING_FORMAT "${ROOMVIEW_DEFAULT_FORMAT}" CACHE STRING
    "The 80-bit working format: x87 (the host's long double, x86 only) or soft")
set_property(CACHE ROOMVIEW_WORKING_FORMAT PROPERTY STRINGS x87 soft)

if(ROOMVIEW_WORKING_FORMAT STREQUAL "x87")
  if(NOT ROOMVIEW_X87_HOST)
    message(FATAL_ERROR
      "roomview: the x87 working format is the host's long double, which is the "
      "x87 80-bit extended format only on x86-64 and 32-bit x86 (this build is for "
      "${CMAKE_SYSTEM_PROCESSOR}). Configure with -DROOMVIEW_WORKING_FORMAT=soft.")
  endif()
  # The fast path's doubles must be rounded once, to 53 bits: on 32-bit x86
  # that means SSE2, not the x87 registers (whose wider results would be
  # rounded again when stored).
  if(NOT ROOMVIEW_X86_64)
    include(CheckCXXSourceCompiles)
    check_cxx_source_compiles([[
      #include <cfloat>
      static_assert(FLT_EVAL_METHOD == 0, "doubles evaluated as doubles");
      static_assert(LDBL_MANT_DIG == 64, "the x87 long double");
      int main() { return 0; }
    ]] ROOMVIEW_X87_WITH_SSE2_DOUBLES)
    if(NOT ROOMVIEW_X87_WITH_SSE2_DOUBLES)
      message(FATAL_ERROR
        "roomview: on 32-bit x86 the fast path's doubles must be computed with SSE2 "
        "(-msse2 -mfpmath=sse, as cmake/i686-linux-gnu.cmake sets): the x87 registers "
        "would round them twice.")
    endif()
  endif()
elseif(ROOMVIEW_WORKING_FORMAT STREQUAL "soft")
  include(CheckCXXSourceCompiles)
  check_cxx_source_compiles([[
    #include <climits>
    #include <cstdint>
    #include <limits>
    static_assert(CHAR_BIT == 8, "8-bit bytes");
    static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8 &&
                  std::numeric_limits<double>::digits == 53, "IEEE binary64 double");
    static_assert(sizeof(uint64_t) == 8, "64-bit integers");
    int main() { return 0; }
  ]] ROOMVIEW_SOFT_FORMAT_HOST)
  if(NOT ROOMVIEW_SOFT_FORMAT_HOST)
    message(FATAL_ERROR
      "roomview: the software working format needs a C++ compiler with 8-bit "
      "bytes, 64-bit integers and an IEEE binary64 double; ${CMAKE_CXX_COMPILER_ID} "
      "${CMAKE_CXX_COMPILER_VERSION} for ${CMAKE_SYSTEM_PROCESSOR} lacks one of them "
      "(see CMakeFiles/CMakeConfigureLog.yaml).")
  endif()
else()
  message(FATAL_ERROR
    "roomview: ROOMVIEW_WORKING_FORMAT must be x87 or soft (got '${ROOMVIEW_WORKING_FORMAT}').")
endif()
message(STATUS "roomview: working format ${ROOMVIEW_WORKING_FORMAT}")
# What the sources test (scene/working_format.h), set on the scene layer.
if(ROOMVIEW_WORKING_FORMAT STREQUAL "soft")
  set(ROOMVIEW_SOFT_WORKING_FORMAT 1)
else()
  set(ROOMVIEW_SOFT_WORKING_FORMAT 0)
endif()
