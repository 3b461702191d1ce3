# The key file against SQLite (figures in bench/README.md): look ups, durable
# and batched inserts, the rebuild against CREATE INDEX, memory of an open key.
find_package(SQLite3 REQUIRED)
add_executable(storage_bench ${CMAKE_CURRENT_SOURCE_DIR}/storage_key_bench.cc)
target_link_libraries(storage_bench PRIVATE storage benchmark::benchmark SQLite::SQLite3)
