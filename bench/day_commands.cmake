# The file set of all 109,208 days that bench/day_commands_bench.sh times
# agenda and search over, against calcurse and khal (figures in bench/README.md).
add_executable(day_set_maker ${CMAKE_CURRENT_SOURCE_DIR}/day_set_maker.cc)
target_link_libraries(day_set_maker PRIVATE tools_files_set)
