# The calendar as a user and a packager meet it: its command line and refusals
# (no terminal needed), `make install` / `make uninstall` with the installed
# binary run through a link (tmux; skipped without), and the manual page
# checked by mandoc (skipped without).
find_program(QUENDARO_SH sh)
add_test(NAME quendaro_arguments
         COMMAND ${QUENDARO_SH} ${CMAKE_CURRENT_SOURCE_DIR}/program_arguments_test.sh
                 $<TARGET_FILE:quendaro>)

add_test(NAME quendaro_install
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install_test.sh ${PROJECT_SOURCE_DIR}
                 ${PROJECT_BINARY_DIR})
# It reads and restores the build folder's install manifest: never beside
# another test that installs.
set_tests_properties(quendaro_install PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120
                     RESOURCE_LOCK install_manifest)

add_test(NAME quendaro_manual_lint
         COMMAND ${QUENDARO_SH} ${CMAKE_CURRENT_SOURCE_DIR}/manual_lint_test.sh
                 ${PROJECT_SOURCE_DIR}/doc/quendaro.1)
set_tests_properties(quendaro_manual_lint PROPERTIES SKIP_RETURN_CODE 77)
