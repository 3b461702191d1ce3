# Terminal output: bytes sent for the calendar's and the day sheet's everyday
# changes (figures in bench/README.md).
add_executable(terminal_bytes_bench ${CMAKE_CURRENT_SOURCE_DIR}/terminal_bytes_bench.cc)
target_link_libraries(terminal_bytes_bench PRIVATE program platform_terminal benchmark::benchmark)
