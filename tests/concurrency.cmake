# Programs of the set beside each other on the real disk.

# A reader run while the calendar's save is held under strace: it waits for
# the save instead of taking its journal for one cut off.
add_test(NAME save_wait_tmux
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/save_wait_tmux_test.sh $<TARGET_FILE:quendaro>
                 $<TARGET_FILE:quendaro-files>)
set_tests_properties(save_wait_tmux PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

# import and repair beside the calendar saving in tmux: the exact case (the
# import's taking of the writer lock held back under strace while the
# calendar saves) and a few rounds of real runs, with no calendar save lost.
add_test(NAME writers_beside_calendar_tmux
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/writers_beside_calendar_tmux_test.sh
                 $<TARGET_FILE:quendaro> $<TARGET_FILE:quendaro-files> 3)
set_tests_properties(writers_beside_calendar_tmux PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
