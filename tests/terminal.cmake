# The real terminal layer under tmux: a driver program that shows a known
# screen and logs the key codes it decodes, and a script that starts it in a
# private tmux server at 80 x 25, sends keys, reads the screen with
# capture-pane and checks that the terminal is restored on every way out.
# Without tmux the tests are skipped (exit status 77).

add_executable(terminal_driver ${CMAKE_CURRENT_SOURCE_DIR}/terminal_driver_main.cc)
target_link_libraries(terminal_driver PRIVATE platform_terminal)

foreach(part keys screen resize restore sevenbit mono)
  add_test(NAME terminal_tmux_${part}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/terminal_tmux_test.sh
                   $<TARGET_FILE:terminal_driver> ${part})
  set_tests_properties(terminal_tmux_${part} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endforeach()
