# The screen engine:
#
#   help_window_fuzz             the libFuzzer target over help files (-DQUENDARO_FUZZ=ON, clang)

if(QUENDARO_FUZZ)
  add_executable(help_window_fuzz ${PROJECT_SOURCE_DIR}/screen/help_window_fuzz.cc)
  target_link_libraries(help_window_fuzz PRIVATE screen platform)
  target_compile_options(help_window_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(help_window_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
endif()
