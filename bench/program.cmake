# Start-up of the whole program to its first calendar frame, with an empty file
# set and with all 109,208 dates (figures in bench/README.md).
add_executable(program_startup_bench ${CMAKE_CURRENT_SOURCE_DIR}/program_startup_bench.cc)
target_link_libraries(program_startup_bench PRIVATE program benchmark::benchmark)

# The time from a program's start to its first complete frame on a
# pseudo-terminal, against calcurse and a bare process start
# (bench/first_frame.sh; figures in bench/README.md).
add_executable(first_frame ${CMAKE_CURRENT_SOURCE_DIR}/first_frame.cc)
# The floor: a process that writes one byte to the terminal, linked with the
# C library alone.
add_executable(bare_start ${CMAKE_CURRENT_SOURCE_DIR}/bare_start.cc)
target_link_options(bare_start PRIVATE -static-libstdc++ -static-libgcc)
