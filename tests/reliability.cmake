# Reliability: crashes, faults at the file seam, read-only disks, two copies at
# once, hostile files.
#
#   crash_consistency            kills a saving program again and again (ctest: 50
#                                rounds; by hand: crash_consistency --rounds 500)
#   kill_hunt                    kills aimed inside saves of page-straddling days
#                                (ctest: 100 rounds; by hand: kill_hunt --rounds 1000)
#   reliability_tests            faults, full disk, read-only, two copies, hostile files
#   fileset_fuzz_replay          tests/fuzz_corpus/ through the storage fuzz entry
#   fileset_program_fuzz_replay  the same through the whole program, headless
#   fileset_fuzz, fileset_program_fuzz   the libFuzzer targets (-DQUENDARO_FUZZ=ON, clang)

add_library(reliability_support STATIC ${CMAKE_CURRENT_SOURCE_DIR}/reliability_support.cc)
target_include_directories(reliability_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(reliability_support PUBLIC storage)

add_executable(crash_consistency ${CMAKE_CURRENT_SOURCE_DIR}/crash_consistency.cc)
target_link_libraries(crash_consistency PRIVATE reliability_support)
add_test(NAME crash_consistency COMMAND crash_consistency --rounds 50)
set_tests_properties(crash_consistency PROPERTIES TIMEOUT 300)

add_executable(kill_hunt ${CMAKE_CURRENT_SOURCE_DIR}/kill_hunt.cc)
target_link_libraries(kill_hunt PRIVATE reliability_support)
add_test(NAME kill_hunt COMMAND kill_hunt --rounds 100)
set_tests_properties(kill_hunt PROPERTIES TIMEOUT 300)

file(GLOB reliability_test_sources CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/crash_*_test.cc
     ${CMAKE_CURRENT_SOURCE_DIR}/fault_*_test.cc
     ${CMAKE_CURRENT_SOURCE_DIR}/readonly_*_test.cc
     ${CMAKE_CURRENT_SOURCE_DIR}/two_copies*_test.cc
     ${CMAKE_CURRENT_SOURCE_DIR}/hostile_*_test.cc)
if(reliability_test_sources)
  add_executable(reliability_tests ${CMAKE_CURRENT_SOURCE_DIR}/program_harness.cc
                                   ${reliability_test_sources})
  target_link_libraries(reliability_tests PRIVATE reliability_support program
                                                  GTest::gtest GTest::gtest_main)
  # The hostile sets are also given to the companion's check.
  target_compile_definitions(reliability_tests
                             PRIVATE QUENDARO_FILES_BINARY="$<TARGET_FILE:quendaro-files>")
  add_dependencies(reliability_tests quendaro-files)
  gtest_discover_tests(reliability_tests DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QUENDARO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endif()

# The fuzz entries over a file set made of fuzz bytes: the storage layer alone
# (fileset_fuzz) and the whole program headless (fileset_program_fuzz). Each is
# replayed over its kept corpus by a plain binary under ctest. The libFuzzer
# builds need clang and, for coverage of the libraries too:
#   CXX=clang++ cmake -B build-fuzz -DQUENDARO_FUZZ=ON -DQUENDARO_SANITIZE=ON
#       -DQUENDARO_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
add_library(fileset_fuzz_input STATIC ${CMAKE_CURRENT_SOURCE_DIR}/fileset_fuzz_input.cc)
target_link_libraries(fileset_fuzz_input PUBLIC reliability_support)

foreach(entry fileset_fuzz fileset_program_fuzz)
  add_library(${entry}_entry STATIC ${CMAKE_CURRENT_SOURCE_DIR}/${entry}.cc)
  target_link_libraries(${entry}_entry PUBLIC fileset_fuzz_input)
  add_executable(${entry}_replay ${CMAKE_CURRENT_SOURCE_DIR}/fileset_fuzz_replay.cc)
  target_link_libraries(${entry}_replay PRIVATE ${entry}_entry)
  quendaro_fuzz_target(${entry} SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/${entry}.cc
                       LIBS fileset_fuzz_input)
endforeach()
target_link_libraries(fileset_program_fuzz_entry PUBLIC program)
if(QUENDARO_FUZZ)
  target_link_libraries(fileset_program_fuzz PRIVATE program)
endif()
add_test(NAME fileset_fuzz_corpus
         COMMAND fileset_fuzz_replay ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_corpus/fileset)
add_test(NAME fileset_program_fuzz_corpus
         COMMAND fileset_program_fuzz_replay ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_corpus/fileset
                 ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_corpus/program)
