# quendaro-files against real calendars (calcurse, khal) when they are
# installed; skipped with a message when they are not.
find_program(QUENDARO_SH sh)
add_test(NAME quendaro_files_peers
         COMMAND ${QUENDARO_SH} ${CMAKE_CURRENT_SOURCE_DIR}/tools_peers_test.sh
                 $<TARGET_FILE:quendaro-files>)
set_tests_properties(quendaro_files_peers PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

# The program itself: its help, and the exit status of a usage error.
add_test(NAME quendaro_files_help COMMAND quendaro-files --help)
set_tests_properties(quendaro_files_help PROPERTIES PASS_REGULAR_EXPRESSION "usage: quendaro-files")
add_test(NAME quendaro_files_usage_error
         COMMAND ${QUENDARO_SH} -c "\"$0\" mend; test $? -eq 2" $<TARGET_FILE:quendaro-files>)

# quendaro-files sync with a real CalDAV server (Radicale) through vdirsyncer,
# khal on the same vdir and the calendar in tmux; skipped when one is missing.
add_test(NAME quendaro_files_sync_peers
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/sync_peers_test.sh $<TARGET_FILE:quendaro>
                 $<TARGET_FILE:quendaro-files>)
set_tests_properties(quendaro_files_sync_peers PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
