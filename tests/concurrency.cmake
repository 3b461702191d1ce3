# Programs of the set beside each other on the real disk.

# A reader run while the calendar's save is held under strace: it waits for
# the save instead of taking its journal for one cut off.
quendaro_script_test(save_wait_tmux bash save_wait_tmux_test.sh 120
                     $<TARGET_FILE:quendaro> $<TARGET_FILE:quendaro-files>)

# import and repair beside the calendar saving in tmux: the exact case (the
# import's taking of the writer lock held back under strace while the
# calendar saves) and a few rounds of real runs, with no calendar save lost.
quendaro_script_test(writers_beside_calendar_tmux bash writers_beside_calendar_tmux_test.sh 120
                     $<TARGET_FILE:quendaro> $<TARGET_FILE:quendaro-files> 3)
