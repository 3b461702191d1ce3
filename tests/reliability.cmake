# Reliability: crashes, faults at the file seam, read-only disks, two copies at
# once, hostile files.
#
#   crash_consistency            kills a saving program again and again (ctest: 50
#                                rounds; by hand: crash_consistency --rounds 500)
#   reliability_tests            faults, full disk, read-only, two copies, hostile files
#   fileset_fuzz_replay          every file of tests/fuzz_corpus/ through the fuzz entry
#   fileset_fuzz                 the libFuzzer target (-DQUENDARO_FUZZ=ON, clang)

add_library(reliability_support STATIC ${CMAKE_CURRENT_SOURCE_DIR}/reliability_support.cc)
target_include_directories(reliability_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(reliability_support PUBLIC storage)

add_executable(crash_consistency ${CMAKE_CURRENT_SOURCE_DIR}/crash_consistency.cc)
target_link_libraries(crash_consistency PRIVATE reliability_support)
add_test(NAME crash_consistency COMMAND crash_consistency --rounds 50)
set_tests_properties(crash_consistency PROPERTIES TIMEOUT 300)

file(GLOB reliability_test_sources CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/crash_*_test.cc
     ${CMAKE_CURRENT_SOURCE_DIR}/fault_*_test.cc
     ${CMAKE_CURRENT_SOURCE_DIR}/readonly_*_test.cc
     ${CMAKE_CURRENT_SOURCE_DIR}/two_copies*_test.cc
     ${CMAKE_CURRENT_SOURCE_DIR}/hostile_*_test.cc)
if(reliability_test_sources)
  add_executable(reliability_tests ${reliability_test_sources})
  target_link_libraries(reliability_tests PRIVATE reliability_support GTest::gtest GTest::gtest_main)
  gtest_discover_tests(reliability_tests DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QUENDARO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endif()

# The file set fuzz entry, replayed over the kept corpus by a plain binary.
add_library(fileset_fuzz_entry STATIC ${CMAKE_CURRENT_SOURCE_DIR}/fileset_fuzz.cc
                                      ${CMAKE_CURRENT_SOURCE_DIR}/fileset_fuzz_input.cc)
target_link_libraries(fileset_fuzz_entry PUBLIC reliability_support)
add_executable(fileset_fuzz_replay ${CMAKE_CURRENT_SOURCE_DIR}/fileset_fuzz_replay.cc)
target_link_libraries(fileset_fuzz_replay PRIVATE fileset_fuzz_entry)
add_test(NAME fileset_fuzz_corpus
         COMMAND fileset_fuzz_replay ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_corpus/fileset)

if(QUENDARO_FUZZ)
  add_executable(fileset_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/fileset_fuzz.cc
                              ${CMAKE_CURRENT_SOURCE_DIR}/fileset_fuzz_input.cc)
  target_link_libraries(fileset_fuzz PRIVATE reliability_support)
  target_compile_options(fileset_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fileset_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
endif()
