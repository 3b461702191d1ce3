# quendaro-files: check, repair, export and import the calendar's file set.
# The library holds everything but main, so that the tests use the same code.
file(GLOB quendaro_files_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/files/*.cc)
list(FILTER quendaro_files_sources EXCLUDE REGEX "(_test|_fuzz|_main)\\.cc$")
# libical (Debian's libical-dev) reads iCalendar files and reads and writes the items of a vdir.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBICAL REQUIRED IMPORTED_TARGET libical)
add_library(quendaro_files_lib STATIC ${quendaro_files_sources})
target_include_directories(quendaro_files_lib PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quendaro_files_lib PUBLIC storage values platform_files platform
                                               PkgConfig::LIBICAL)

add_executable(quendaro-files ${CMAKE_CURRENT_SOURCE_DIR}/files/quendaro_files_main.cc)
target_link_libraries(quendaro-files PRIVATE quendaro_files_lib platform_terminal)
set_target_properties(quendaro-files PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

file(GLOB quendaro_files_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/files/*_test.cc)
if(quendaro_files_test_sources AND QUENDARO_TESTS)
  add_executable(quendaro_files_tests ${quendaro_files_test_sources})
  target_link_libraries(quendaro_files_tests PRIVATE quendaro_files_lib GTest::gtest GTest::gmock
                                                     GTest::gtest_main)
  gtest_discover_tests(quendaro_files_tests DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QUENDARO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endif()

install(TARGETS quendaro-files RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/doc/quendaro.1 ${PROJECT_SOURCE_DIR}/doc/quendaro-files.1
        DESTINATION share/man/man1 OPTIONAL)

# The iCalendar reader under libFuzzer (-DQUENDARO_FUZZ=ON, clang); seeds in
# tools/files/fuzz_corpus/ics.
if(QUENDARO_FUZZ)
  add_executable(ics_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/files/ics_fuzz.cc)
  target_link_libraries(ics_fuzz PRIVATE quendaro_files_lib)
  target_link_options(ics_fuzz PRIVATE -fsanitize=fuzzer)
endif()
