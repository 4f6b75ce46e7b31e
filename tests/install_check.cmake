# install_check.cmake - installs the build into an empty prefix and checks
# that the program, its manual page, README and licence, desktop entry, icons
# and AppStream description land there and that the installed program gives
# its version.
#   cmake -DBUILD=DIR -DPREFIX=DIR -DVERSION=X.Y.Z -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()
foreach(f bin/roomview share/man/man1/roomview.1.gz share/doc/roomview/README.md
          share/doc/roomview/LICENSE share/doc/roomview/ARCHITECTURE.md
          share/doc/roomview/copyright share/applications/roomview.desktop
          share/metainfo/io.github.roomview.metainfo.xml
          share/icons/hicolor/48x48/apps/roomview.png
          share/icons/hicolor/256x256/apps/roomview.png)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/roomview" --version
                RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "roomview ${VERSION}\n")
  message(FATAL_ERROR "installed roomview --version: exit ${rc}, '${out}'")
endif()
file(REMOVE_RECURSE "${PREFIX}")
