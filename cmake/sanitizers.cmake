# sanitizers.cmake - the checked builds
#
#   -DROOMVIEW_SANITIZE=ON  every target built with AddressSanitizer and
#                           UndefinedBehaviorSanitizer; the first report ends
#                           the process (build-asan)
#   -DROOMVIEW_THREAD_SANITIZE=ON  every target built with ThreadSanitizer,
#                           for the drawing threads' tests (build-tsan)
#   -DROOMVIEW_FUZZ=ON      clang++ only: the same sanitizers, the core
#                           instrumented for coverage, and the libFuzzer
#                           targets of fuzz/ (build-fuzz)
#
# Neither touches the floating-point options set before this file is included:
# the checked builds compute every picture exactly as the release build does.
option(ROOMVIEW_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ROOMVIEW_THREAD_SANITIZE "Build with ThreadSanitizer" OFF)
option(ROOMVIEW_FUZZ "Build the libFuzzer targets (clang++)" OFF)

if(ROOMVIEW_SANITIZE OR ROOMVIEW_FUZZ)
  set(ROOMVIEW_SANITIZERS address,undefined)
  add_compile_options(-fsanitize=${ROOMVIEW_SANITIZERS} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${ROOMVIEW_SANITIZERS} -fno-sanitize-recover=all)
endif()

if(ROOMVIEW_THREAD_SANITIZE)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=thread)
endif()

if(ROOMVIEW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "roomview: ROOMVIEW_FUZZ needs clang++ "
      "(-DCMAKE_CXX_COMPILER=clang++), found ${CMAKE_CXX_COMPILER_ID}")
  endif()
  # Coverage for the fuzzer everywhere; only the fuzz targets link its main.
  add_compile_options(-fsanitize=fuzzer-no-link)
  # The targets name the core, which the top-level list defines further on;
  # target names are resolved when the build is generated.
  add_subdirectory(${PROJECT_SOURCE_DIR}/fuzz ${PROJECT_BINARY_DIR}/fuzz)
endif()
