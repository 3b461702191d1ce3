# The whole file set (data, memo and key file) against SQLite holding the same
# record bytes (figures in bench/README.md): look ups with the record read, a
# month's redraw, durable additions.
find_package(SQLite3 REQUIRED)
add_executable(appointment_file_bench ${CMAKE_CURRENT_SOURCE_DIR}/appointment_file_bench.cc)
target_link_libraries(appointment_file_bench PRIVATE storage benchmark::benchmark SQLite::SQLite3)
