# The screen engine: opening and filling a screen of the day sheet's shape, one
# keystroke in an entry field, one move of a selection bar (figures in bench/README.md).
add_executable(screen_engine_bench ${CMAKE_CURRENT_SOURCE_DIR}/screen_engine_bench.cc)
target_link_libraries(screen_engine_bench PRIVATE screen platform benchmark::benchmark)
