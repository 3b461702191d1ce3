# quendaro-files at the size the format allows: a generator of a full file
# set for bench/files_scale.sh (figures in bench/README.md).
add_executable(files_scale_set ${CMAKE_CURRENT_SOURCE_DIR}/files_scale_set.cc)
target_link_libraries(files_scale_set PRIVATE tools_files_set)
