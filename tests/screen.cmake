# The screen engine:
#
#   help_window_fuzz             the libFuzzer target over help files (-DQUENDARO_FUZZ=ON, clang)

quendaro_fuzz_target(help_window_fuzz SOURCE ${PROJECT_SOURCE_DIR}/screen/help_window_fuzz.cc
                     LIBS screen platform)
