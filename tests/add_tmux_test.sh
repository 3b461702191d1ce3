#!/usr/bin/env bash
# quendaro-files add beside the calendar in tmux: a line and a remark added
# from the shell show on the calendar's day sheet; while the calendar is
# open, add is refused with the holder named and the set is left alone; once
# the calendar has ended, add writes again.
#
#   add_tmux_test.sh QUENDARO QUENDARO-FILES
#
# Exit status 77 (skipped) when tmux is not installed.
set -u
program=$1
qf=$2
command -v tmux > /dev/null || { echo "tmux is not installed: skipped"; exit 77; }
export LC_ALL=C.UTF-8 LANG=C.UTF-8 TERM=xterm-256color

work=$(mktemp -d "${TMPDIR:-/tmp}/quendaro-add-tmux-XXXXXX")
# shellcheck source=tests/tmux_common.sh
. "$(dirname "$0")/tmux_common.sh"
own_tmux_server < /dev/null
mkdir "$work/set"

"$qf" -C "$work/set" add today 09:00-10:00 "Dentist from add" > "$work/add.out" 2>&1 ||
  fail "add before the calendar: $(cat "$work/add.out")"
"$qf" -C "$work/set" add today --remark "Remark from the shell" > "$work/add.out" 2>&1 ||
  fail "add of the remark: $(cat "$work/add.out")"

# The calendar on today's day sheet.
open_day_sheet "$work/set"
wait_for "screen | grep -q 'Dentist from add'" || fail "the added line is not on the day sheet"
[ "$(screen | grep -c 'Dentist from add')" -ge 2 ] ||
  fail "the line added for 09:00-10:00 is not on both half hours"
screen | grep -q 'Remark from the shell' || fail "the added remark is not on the day sheet"

# One writer: the calendar has the set, add is refused and changes nothing.
sum_before=$(cat "$work/set"/QUENDARO.* | md5sum)
status=0
"$qf" -C "$work/set" add today 11:00 Refused > "$work/held.out" 2>&1 || status=$?
[ "$status" = 3 ] || fail "add beside the calendar: status $status: $(cat "$work/held.out")"
grep -q 'the calendar (process [0-9]*) has this set open for writing; close it and run again' \
  "$work/held.out" || fail "add beside the calendar does not name the holder: $(cat "$work/held.out")"
[ "$(cat "$work/set"/QUENDARO.* | md5sum)" = "$sum_before" ] || fail "add changed the held set"

# The calendar ends; add writes again.
T send-keys -t app C-q
wait_for "screen | grep -q 'SUNDAY'" || fail "the day sheet did not close"
T send-keys -t app C-q
expect_restored 0
"$qf" -C "$work/set" add today 11:00 After > "$work/add.out" 2>&1 ||
  fail "add after the calendar: $(cat "$work/add.out")"
"$qf" -C "$work/set" agenda --format '{start} {text}' | grep -q '^11:00 After$' ||
  fail "the line added after the calendar is missing"
echo "PASS"
