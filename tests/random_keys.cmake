# A random user at the keyboard of the whole program, headless, over a real
# file set (ctest: 100,000 keys; by hand: random_keys --keys 1000000 --seed S).
#
#   random_keys          the run, with its figures and a seed for replay
#   random_keys_tests    the day sheet as read from the screen, the file set check

add_library(random_keys_support STATIC ${CMAKE_CURRENT_SOURCE_DIR}/random_keys_days.cc
                                       ${CMAKE_CURRENT_SOURCE_DIR}/random_keys_frames.cc
                                       ${CMAKE_CURRENT_SOURCE_DIR}/random_keys_mix.cc
                                       ${CMAKE_CURRENT_SOURCE_DIR}/random_keys_run.cc)
target_include_directories(random_keys_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(random_keys_support PUBLIC program reliability_support)

add_executable(random_keys ${CMAKE_CURRENT_SOURCE_DIR}/random_keys_main.cc)
target_link_libraries(random_keys PRIVATE random_keys_support)
add_test(NAME random_keys COMMAND random_keys --keys 100000)
set_tests_properties(random_keys PROPERTIES TIMEOUT 120
                     ENVIRONMENT "QUENDARO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")

file(GLOB random_keys_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/random_keys_*_test.cc)
if(random_keys_test_sources)
  # The whole-program harness of the program tests, for a real day sheet.
  add_executable(random_keys_tests ${random_keys_test_sources}
                                   ${CMAKE_CURRENT_SOURCE_DIR}/program_harness.cc)
  target_link_libraries(random_keys_tests PRIVATE random_keys_support GTest::gtest GTest::gtest_main)
  gtest_discover_tests(random_keys_tests DISCOVERY_TIMEOUT 60)
endif()
