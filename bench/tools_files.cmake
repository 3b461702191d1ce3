# quendaro-files at the size the format allows: a generator of a full file
# set for bench/files_scale.sh (figures in bench/README.md).
add_executable(files_scale_set ${CMAKE_CURRENT_SOURCE_DIR}/files_scale_set.cc)
target_link_libraries(files_scale_set PRIVATE tools_files_set)

# The floor under a sync's writing of a vdir (the same files, each to a
# temporary name, one syncfs per batch, the renames): bench/sync_scale.sh.
add_executable(sync_write_floor ${CMAKE_CURRENT_SOURCE_DIR}/sync_write_floor.cc)
