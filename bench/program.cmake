# Start-up of the whole program to its first calendar frame, with an empty file
# set and with all 109,208 dates (figures in bench/README.md).
add_executable(program_startup_bench ${CMAKE_CURRENT_SOURCE_DIR}/program_startup_bench.cc)
target_link_libraries(program_startup_bench PRIVATE program benchmark::benchmark)
