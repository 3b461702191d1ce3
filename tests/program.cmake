# The whole program, headless: the real procedures, engine and storage over
# scripted keys, a fixed clock and real files in a temporary directory.

file(GLOB program_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/program_*_test.cc)
if(program_test_sources)
  add_executable(program_whole_tests ${CMAKE_CURRENT_SOURCE_DIR}/program_harness.cc
                                     ${program_test_sources})
  target_include_directories(program_whole_tests PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(program_whole_tests PRIVATE program platform_terminal reliability_support
                                                    GTest::gtest GTest::gtest_main)
  gtest_discover_tests(program_whole_tests DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QUENDARO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endif()

# The real binary in tmux at 80 x 25: through the opening screen, a day
# opened, typed and saved, quit; the file set and the terminal checked.
add_test(NAME program_tmux
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/program_tmux_test.sh $<TARGET_FILE:quendaro>)
set_tests_properties(program_tmux PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
