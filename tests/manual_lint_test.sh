#!/bin/sh
# A manual page that mandoc -Tlint passes without a single message (style
# notes included).
#
#   manual_lint_test.sh PAGE...
#
# Exit status 77 (skipped) when mandoc is not installed.
set -u
command -v mandoc > /dev/null || { echo "mandoc is not installed: skipped"; exit 77; }
status=0
for page in "$@"; do
  messages=$(mandoc -Tlint -W style "$page" 2>&1)
  if [ -n "$messages" ]; then
    echo "FAIL: $page"
    echo "$messages"
    status=1
  fi
done
[ "$status" = 0 ] && echo "PASS"
exit "$status"
