#!/usr/bin/env bash
# A reader beside a save under way: the real calendar in tmux saves a day
# while strace holds the save's first fdatasync (the journal's commit) for
# three seconds, so the journal is on the disk and its writer alive. The
# companion's search, run then, must wait for the save and find the days,
# never take the live journal for one cut off; a second calendar started then
# must likewise wait and open the set (for reading) instead of halting.
#
#   save_wait_tmux_test.sh QUENDARO QUENDARO-FILES
#
# Exit status 77 (skipped) when tmux or strace is not installed.
set -u
program=$(realpath "$1")
files_program=$(realpath "$2")
command -v tmux > /dev/null || { echo "tmux is not installed: skipped"; exit 77; }
command -v strace > /dev/null || { echo "strace is not installed: skipped"; exit 77; }

work=$(mktemp -d)
mkdir "$work/files"
# shellcheck source=tests/tmux_common.sh
. "$(dirname "$0")/tmux_common.sh"
own_tmux_server << 'CONF'
set -s escape-time 10
CONF
dir="$work/files"

# A first run makes the set and saves one day.
T new-session -d -x 80 -y 25 -s app -c "$dir" "$program 2> $work/stderr; echo \$? > $work/status; exec sleep 60"
wait_for "screen | grep -q 'PRESS ANY KEY'" || fail "no opening screen"
T send-keys -t app F2
wait_for "screen | grep -q 'SUNDAY'" || fail "no calendar"
T send-keys -t app Right Enter
wait_for "screen | grep -q 'APPOINTMENTS FOR'" || fail "no day sheet"
T send-keys -t app -l 'LUNCH AT NOON'
T send-keys -t app C-j
wait_for "screen | grep -q 'APPT'" || fail "no marker after the first save"
T send-keys -t app C-q
wait_for "[ -s $work/status ]" || fail "the first run did not end"
T kill-session -t app

# The second run, its first fdatasync held: the save of a second day. (A
# sanitizing build's leak check cannot run under ptrace and would end the run
# with status 1, so it is off for this run alone.)
T new-session -d -x 80 -y 25 -s app -c "$dir" \
  "ASAN_OPTIONS=\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0 strace -f -o /dev/null -e trace=fdatasync -e inject=fdatasync:delay_enter=3000000:when=1 \
   $program 2> $work/stderr2; echo \$? > $work/status2; exec sleep 60"
wait_for "screen | grep -q 'PRESS ANY KEY'" || fail "no opening screen on the second run"
T send-keys -t app F2
wait_for "screen | grep -q 'SUNDAY'" || fail "no calendar on the second run"
T send-keys -t app Right Right Enter
wait_for "screen | grep -q 'APPOINTMENTS FOR'" || fail "no day sheet on the second run"
T send-keys -t app -l 'DINNER AT EIGHT'
T send-keys -t app C-j
wait_for "[ -s $dir/QUENDARO.JNL ]" || fail "no journal while the save is held"
T new-session -d -x 80 -y 25 -s two -c "$dir" \
  "$program 2> $work/stderr3; echo \$? > $work/status3; exec sleep 60"

start=$(date +%s%N)
"$files_program" -C "$dir" search NOON > "$work/search.out" 2> "$work/search.err"
status=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
[ "$status" = 0 ] ||
  fail "search beside the save ended $status: $(cat "$work/search.err")"
grep -q 'LUNCH AT NOON' "$work/search.out" || fail "search did not find the first day"
grep -qi 'cut off' "$work/search.err" && fail "search took the live save for one cut off"
[ "$elapsed_ms" -ge 500 ] || fail "search ended after $elapsed_ms ms: it did not wait for the save"

wait_for "T capture-pane -p -t two | grep -q 'PRESS ANY KEY'" ||
  fail "the second calendar did not open: $(cat "$work/stderr3" "$work/status3" 2> /dev/null)"
[ ! -s "$work/stderr3" ] || fail "the second calendar said: $(cat "$work/stderr3")"
T send-keys -t two F2 C-q
wait_for "[ -s $work/status3 ]" || fail "the second calendar did not end"
[ "$(cat "$work/status3")" = 0 ] || fail "the second calendar ended $(cat "$work/status3")"
wait_for "screen | grep -q 'APPT'" || fail "no marker after the held save"
[ ! -e "$dir/QUENDARO.JNL" ] || fail "the journal is left after the save"
grep -q 'DINNER AT EIGHT' "$dir/QUENDARO.DAT" || fail "the held save is not in QUENDARO.DAT"
T send-keys -t app C-q
wait_for "[ -s $work/status2 ]" || fail "the second run did not end"
[ "$(cat "$work/status2")" = 0 ] || fail "the second run ended $(cat "$work/status2")"
echo "PASS (search waited $elapsed_ms ms)"
