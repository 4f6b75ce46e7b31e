# working_format.cmake - which implementation of the 80-bit working format
#
#   -DROOMVIEW_WORKING_FORMAT=x87    the host's long double: the x87 extended
#                                    format itself, on x86-64 only (the default there)
#   -DROOMVIEW_WORKING_FORMAT=soft   the same format computed with 64-bit integers
#                                    (the default everywhere else)
#
# Both give the same bits. The software one assumes a compiler with unsigned
# __int128, 8-bit bytes, and a double that is IEEE binary64 (6-byte reals widen
# through it, and the fast path converts to it); a host without them is refused
# here rather than computing other pictures.
set(ROOMVIEW_X86_64 OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND NOT EMSCRIPTEN)
  set(ROOMVIEW_X86_64 ON)
endif()
if(ROOMVIEW_X86_64)
  set(ROOMVIEW_DEFAULT_FORMAT x87)
else()
  set(ROOMVIEW_DEFAULT_FORMAT soft)
endif()
set(ROOMVIEW_WORKING_FORMAT "${ROOMVIEW_DEFAULT_FORMAT}" CACHE STRING
    "The 80-bit working format: x87 (the host's long double, x86-64 only) or soft")
set_property(CACHE ROOMVIEW_WORKING_FORMAT PROPERTY STRINGS x87 soft)

if(ROOMVIEW_WORKING_FORMAT STREQUAL "x87")
  if(NOT ROOMVIEW_X86_64)
    message(FATAL_ERROR
      "roomview: the x87 working format is the host's long double, which is the "
      "x87 80-bit extended format only on x86-64 (this build is for "
      "${CMAKE_SYSTEM_PROCESSOR}). Configure with -DROOMVIEW_WORKING_FORMAT=soft.")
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
    unsigned __int128 wide(uint64_t a, uint64_t b) { return (unsigned __int128)a * b; }
    int main() { return int(wide(3, 5) >> 64); }
  ]] ROOMVIEW_SOFT_FORMAT_HOST)
  if(NOT ROOMVIEW_SOFT_FORMAT_HOST)
    message(FATAL_ERROR
      "roomview: the software working format needs a C++ compiler with unsigned "
      "__int128, 8-bit bytes and an IEEE binary64 double; ${CMAKE_CXX_COMPILER_ID} "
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
