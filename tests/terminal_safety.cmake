# Terminal safety: a day holding every byte value, shown by the whole program
# headless, and the renderer's bytes for each frame checked for anything that
# is not its own sequences or a glyph.

add_executable(terminal_safety_tests ${CMAKE_CURRENT_SOURCE_DIR}/terminal_safety_test.cc
                                     ${CMAKE_CURRENT_SOURCE_DIR}/program_harness.cc)
target_include_directories(terminal_safety_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(terminal_safety_tests PRIVATE program platform_terminal reliability_support
                                                    GTest::gtest GTest::gtest_main)
gtest_discover_tests(terminal_safety_tests DISCOVERY_TIMEOUT 60)
