# The sync with a vdir under random edits on both sides and random kills:
#   sync_convergence   ctest: 15 rounds; by hand: sync_convergence --rounds 1000 --seed N
# (figures in bench/RELIABILITY.md).
add_executable(sync_convergence ${CMAKE_CURRENT_SOURCE_DIR}/sync_convergence.cc)
target_link_libraries(sync_convergence PRIVATE tools_files_sync GTest::gtest)
target_compile_definitions(sync_convergence
                           PRIVATE QUENDARO_FILES_BINARY="$<TARGET_FILE:quendaro-files>")
add_dependencies(sync_convergence quendaro-files)
add_test(NAME sync_convergence COMMAND sync_convergence --rounds 15 --seed 1)
set_tests_properties(sync_convergence PROPERTIES TIMEOUT 120)
