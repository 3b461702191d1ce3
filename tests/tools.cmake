# quendaro-files against real calendars (calcurse, khal) when they are
# installed; skipped with a message when they are not.
find_program(QUENDARO_SH sh)
add_test(NAME quendaro_files_peers
         COMMAND ${QUENDARO_SH} ${CMAKE_CURRENT_SOURCE_DIR}/tools_peers_test.sh
                 $<TARGET_FILE:quendaro-files>)
set_tests_properties(quendaro_files_peers PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
