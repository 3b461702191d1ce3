# shellcheck shell=sh
# Shared by the shell tests of the companion program that go on past a
# failed check and fail at their end when any did:
#
#   start_script_test NAME
#                     $WORK a new folder of its own (named after NAME),
#                     removed when the script ends, and the current folder
#   fail TEXT         names a failed check; the test goes on
#   end_script_test [WORDS]
#                     exits 1 naming how many checks failed, or says WORDS
#                     (PASS unless given) when none did
failures=0

start_script_test() {
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/quendaro-$1-XXXXXX")
  trap 'rm -rf "$WORK"' EXIT INT TERM
  cd "$WORK" || exit 1
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

end_script_test() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures failures"
    exit 1
  fi
  echo "${1:-PASS}"
}
