# The real binary from an interactive sh in tmux: suspended and resumed
# (Ctrl-Z, kill -TSTP, fg), as a second copy beside a first, and in a
# directory whose name would set the terminal's title.
foreach(part suspend readonly hostile)
  add_test(NAME program_corners_tmux_${part}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/program_corners_tmux_test.sh
                   $<TARGET_FILE:quendaro> ${part})
  set_tests_properties(program_corners_tmux_${part} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endforeach()
