# The Debian package: `make deb` in a scratch folder, its contents list, the
# versions and lintian (skipped without dpkg-buildpackage, debhelper or
# lintian). It builds the two programs again in a copy of the tree: two
# processors' worth, and nothing it touches is shared with another test. The
# package is built with Debian's flags whatever this build folder's are, so a
# sanitizer build folder would only build the same package again: it has no
# such test.
if(NOT QUENDARO_SANITIZE)
  find_program(QUENDARO_SH sh)
  add_test(NAME quendaro_debian_package
           COMMAND ${QUENDARO_SH} ${CMAKE_CURRENT_SOURCE_DIR}/debian_package_test.sh
                   ${PROJECT_SOURCE_DIR})
  set_tests_properties(quendaro_debian_package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600
                       PROCESSORS 2)
endif()
