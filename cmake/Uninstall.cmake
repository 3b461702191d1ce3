# cmake -DMANIFEST=build/install_manifest.txt -P cmake/Uninstall.cmake
#   Removes every file that the last `cmake --install` of that build folder put
#   in place, as listed in its manifest, then the program's own data folder
#   (share/quendaro) when that is left empty. Shared folders such as bin/ and
#   share/man/man1 stay. A file already gone is mentioned and passed over.
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "no install manifest at '${MANIFEST}': nothing was installed from this build folder")
endif()
file(STRINGS "${MANIFEST}" installed)
set(data_folders "")
foreach(path IN LISTS installed)
  if(IS_SYMLINK "${path}" OR EXISTS "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
    if(EXISTS "${path}")
      message(FATAL_ERROR "could not remove ${path}")
    endif()
  else()
    message(STATUS "Already gone: ${path}")
  endif()
  get_filename_component(folder "${path}" DIRECTORY)
  get_filename_component(name "${folder}" NAME)
  if(name STREQUAL "quendaro")
    list(APPEND data_folders "${folder}")
  endif()
endforeach()
list(REMOVE_DUPLICATES data_folders)
foreach(folder IN LISTS data_folders)
  # rmdir removes a folder only when it is empty: anything put there by hand stays.
  execute_process(COMMAND rmdir "${folder}" RESULT_VARIABLE kept ERROR_QUIET)
  if(kept EQUAL 0)
    message(STATUS "Removed ${folder}/")
  endif()
endforeach()
