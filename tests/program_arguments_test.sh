#!/bin/sh
# The calendar's command line, without a terminal: --help and --version print
# and end with status 0; every other argument, a terminal type that cannot
# draw the screen and a directory that cannot be entered end with status 2 and
# a message on standard error. None of them creates anything.
#
#   program_arguments_test.sh QUENDARO
set -u
program=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/here"
cd "$work/here" || exit 1
failures=0
fail() {
  echo "FAIL: $*"
  echo "--- stdout:"; cat "$work/out"
  echo "--- stderr:"; cat "$work/err"
  failures=$((failures + 1))
}

# run STATUS [VAR=VALUE...] -- ARG...: runs the program with the environment
# changes, expects STATUS and an untouched current directory.
run() {
  want=$1
  shift
  env_args=
  while [ "$1" != -- ]; do env_args="$env_args $1"; shift; done
  shift
  # shellcheck disable=SC2086
  env $env_args "$program" "$@" > "$work/out" 2> "$work/err" < /dev/null
  got=$?
  [ "$got" = "$want" ] || fail "'$*' ($env_args): status $got, expected $want"
  [ -z "$(ls -A)" ] || fail "'$*' created: $(ls -A)"
  rm -rf ./* ./.[!.]* 2> /dev/null
}

run 0 TERM=xterm -- --help
grep -q '^usage: quendaro' "$work/out" || fail "--help: no usage line"
grep -q -- '--directory=DIR' "$work/out" || fail "--help does not name --directory"
[ ! -s "$work/err" ] || fail "--help wrote to standard error"

# Not even a terminal type is needed to ask.
run 0 TERM=dumb -- --version
[ "$(cat "$work/out")" = "quendaro 1.01" ] || fail "--version printed '$(cat "$work/out")'"

for args in "-h" "--frobnicate" "days" "-C" "--directory" "--help --version" "-C a -C b" "-x"; do
  # shellcheck disable=SC2086
  run 2 TERM=xterm -- $args
  grep -q '^usage: quendaro' "$work/err" || fail "'$args': no usage on standard error"
  [ ! -s "$work/out" ] || fail "'$args' wrote to standard output"
done

# Terminals that cannot draw the screen: one line that says what is needed,
# before the file set is opened (or created).
for term in TERM=dumb TERM= -u\ TERM; do
  # shellcheck disable=SC2086
  run 2 $term -- 
  [ "$(wc -l < "$work/err")" = 1 ] || fail "$term: not one line"
  grep -q 'needs a terminal that can move the cursor' "$work/err" || fail "$term: what is needed is not named"
done
run 2 TERM=dumb -- -C "$work"
[ -z "$(ls -A "$work" | grep QUENDARO)" ] || fail "-C DIR with TERM=dumb created files in DIR"

# A directory that cannot be entered is named with the reason.
run 2 TERM=xterm -- -C "$work/no-such-folder"
grep -q "no-such-folder: No such file or directory" "$work/err" || fail "-C: no reason given"
touch "$work/a-file"
run 2 TERM=xterm -- --directory="$work/a-file"
grep -q "Not a directory" "$work/err" || fail "--directory: no reason given"

[ "$failures" = 0 ] || exit 1
echo "PASS"
