# quendaro-files against real calendars (calcurse, khal) when they are
# installed; skipped with a message when they are not.
find_program(QUENDARO_SH sh)
quendaro_script_test(quendaro_files_peers ${QUENDARO_SH} tools_peers_test.sh 120
                     $<TARGET_FILE:quendaro-files>)

# The program itself: its help, and the exit status of a usage error.
add_test(NAME quendaro_files_help COMMAND quendaro-files --help)
set_tests_properties(quendaro_files_help PROPERTIES PASS_REGULAR_EXPRESSION "usage: quendaro-files")
add_test(NAME quendaro_files_usage_error
         COMMAND ${QUENDARO_SH} -c "\"$0\" mend; test $? -eq 2" $<TARGET_FILE:quendaro-files>)

# agenda on a real terminal (tmux): colours there, none under NO_COLOR or into a file.
quendaro_script_test(quendaro_files_agenda_terminal bash day_commands_tmux_test.sh 60
                     $<TARGET_FILE:quendaro-files>)

# The real binary as a shell user meets it: outputs into pipes, FIFOs and
# /dev/stdout, the system's error texts, and hostile sets (FIFOs, symbolic
# links, sparse files) checked and repaired without a hang and in bounded memory.
add_test(NAME quendaro_files_shell
         COMMAND ${QUENDARO_SH} ${CMAKE_CURRENT_SOURCE_DIR}/tools_files_test.sh
                 $<TARGET_FILE:quendaro-files>)
# AddressSanitizer reserves far more address space than any limit allows: the
# sanitizer build runs the same cases without the memory bound.
if(QUENDARO_SANITIZE)
  set_tests_properties(quendaro_files_shell PROPERTIES TIMEOUT 120
                       ENVIRONMENT "QUENDARO_FILES_NO_MEMORY_LIMIT=1")
else()
  set_tests_properties(quendaro_files_shell PROPERTIES TIMEOUT 120)
endif()

# The manual page passes mandoc's lint without a warning (skipped without mandoc).
add_test(NAME quendaro_files_manual_lint
         COMMAND ${QUENDARO_SH} -c
                 "command -v mandoc >/dev/null || { echo 'SKIP: mandoc is not installed'; exit 77; }; \
out=$(mandoc -Tlint -Wall \"$0\" 2>&1); \
test -z \"$out\" || { echo \"$out\"; exit 1; }"
                 ${PROJECT_SOURCE_DIR}/doc/quendaro-files.1)
set_tests_properties(quendaro_files_manual_lint PROPERTIES SKIP_RETURN_CODE 77)

# quendaro-files sync with a real CalDAV server (Radicale) through vdirsyncer,
# khal on the same vdir and the calendar in tmux; skipped when one is missing.
quendaro_script_test(quendaro_files_sync_peers bash sync_peers_test.sh 300
                     $<TARGET_FILE:quendaro> $<TARGET_FILE:quendaro-files>)

# quendaro-files add through the real binary: a table of command lines, the
# days they leave, and two adds at once that never lose a line.
add_test(NAME quendaro_files_add
         COMMAND ${QUENDARO_SH} ${CMAKE_CURRENT_SOURCE_DIR}/add_command_test.sh
                 $<TARGET_FILE:quendaro-files>)
set_tests_properties(quendaro_files_add PROPERTIES TIMEOUT 120)

# add beside the calendar in tmux: refused with the holder named while the
# calendar is open, and the line it adds then shown on the calendar's day sheet.
quendaro_script_test(quendaro_files_add_calendar bash add_tmux_test.sh 120
                     $<TARGET_FILE:quendaro> $<TARGET_FILE:quendaro-files>)

# The reminder recipes of README.md (cron and a systemd timer) run as written,
# with a notify-send that takes notes; the units checked by systemd-analyze.
add_test(NAME quendaro_files_remind_recipes
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/remind_recipes_test.sh
                 ${PROJECT_SOURCE_DIR}/README.md $<TARGET_FILE:quendaro-files>)
set_tests_properties(quendaro_files_remind_recipes PROPERTIES TIMEOUT 60)

# The README's set-up for the phone, read out of README.md and run as written
# from an empty HOME against Radicale; skipped when a peer is missing.
quendaro_script_test(quendaro_files_sync_setup bash sync_setup_test.sh 120
                     ${PROJECT_SOURCE_DIR}/README.md $<TARGET_FILE:quendaro-files>)

# A phone's events (python3-caldav on Radicale: series with exceptions and
# overrides, zones with their VTIMEZONEs, alarms, attendees) through
# vdirsyncer, sync and the calendar in tmux, read back through the phone.
quendaro_script_test(quendaro_files_sync_phone bash sync_phone_test.sh 120
                     $<TARGET_FILE:quendaro> $<TARGET_FILE:quendaro-files>)
