#!/usr/bin/env bash
# Writers of quendaro-files beside the real calendar in tmux: a save of the
# calendar that falls between another program's start and its writing is
# never lost. Each writer takes the set's writer lock before it reads the
# days it plans from, so it either plans from the calendar's save or is
# refused (status 3, the holder named).
#
# The exact case: import runs under strace with its first flock (taking the
# writer lock) held back three seconds; meanwhile the calendar starts, saves
# "CALENDAR EDIT" on the day the import also fills, and ends. Then rounds of
# real runs: the calendar saves a new line on that day each round while
# import (two files in turn, each rewriting the day) and repair run in a loop
# beside it; after each round the calendar's line must be in the day, and
# the last import that reported success must be there too unless the
# calendar's own save came after it.
#
#   writers_beside_calendar_tmux_test.sh QUENDARO QUENDARO-FILES [ROUNDS [--no-exact]]
#
# ROUNDS defaults to 3 (a few seconds, for ctest); the figures in
# bench/RELIABILITY.md come from 100. Exit status 77 (skipped) when tmux is
# not installed; the exact case is skipped when strace is not.
set -u
program=$(realpath "$1")
files_program=$(realpath "$2")
rounds=${3:-3}
exact=yes
[ "${4:-}" = --no-exact ] && exact=no
command -v tmux > /dev/null || { echo "tmux is not installed: skipped"; exit 77; }

work=$(mktemp -d)
dir="$work/set"
mkdir "$dir"
# shellcheck source=tests/tmux_common.sh
. "$(dirname "$0")/tmux_common.sh"
own_tmux_server << 'CONF'
set -s escape-time 10
CONF
today=$(date +%Y%m%d)
for k in a b; do
  cat > "$work/$k.ics" << ICS
BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//quendaro//writers test//EN
BEGIN:VEVENT
UID:writers-$k@test
DTSTAMP:20270101T000000Z
DTSTART:${today}T100000
DTEND:${today}T103000
SUMMARY:IMPORT $k
END:VEVENT
END:VCALENDAR
ICS
done
"$files_program" -C "$dir" import "$work/a.ics" > /dev/null || fail "the first import failed"

day() { "$files_program" -C "$dir" agenda today --format '{text}'; }

# One run of the calendar: today's day sheet, TEXT typed on its first line,
# saved with Ctrl-J and the program ended. Returns once it has ended; 1 when
# another program held the set as the calendar started (it then opens a read
# only copy, which saves nothing): the run is ended and nothing typed.
calendar_saves() {
  local text=$1
  rm -f "$work/status"
  open_day_sheet "$dir"
  if screen | grep -q 'READ ONLY COPY'; then
    T kill-session -t app
    return 1
  fi
  T send-keys -t app -l "$text"
  T send-keys -t app C-j
  wait_for "screen | grep -q 'SUNDAY'" || fail "the save of '$text' did not end"
  T send-keys -t app C-q
  wait_for "[ -s $work/status ]" || fail "the calendar did not end"
  [ "$(cat "$work/status")" = 0 ] || fail "the calendar ended $(cat "$work/status"): $(cat "$work/stderr")"
  T kill-session -t app
}

if [ "$exact" = yes ] && command -v strace > /dev/null; then
  # (A sanitizing build's leak check cannot run under ptrace: off for this run.)
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
    strace -f -o /dev/null -e trace=flock -e inject=flock:delay_enter=3000000:when=1 \
    "$files_program" -C "$dir" import --replace "$work/b.ics" > "$work/import.out" 2>&1 &
  importer=$!
  sleep 0.3
  calendar_saves "CALENDAR EDIT" || fail "the calendar opened a read-only copy beside the held-back import"
  status=0
  wait "$importer" || status=$?
  day > "$work/day.txt"
  grep -q '^CALENDAR EDIT' "$work/day.txt" ||
    fail "the calendar's save is lost after the delayed import (status $status): $(cat "$work/day.txt")"
  case $status in
    0) grep -q '^IMPORT b' "$work/day.txt" || fail "import reported success, its event is missing" ;;
    3) grep -q 'has this set open for writing' "$work/import.out" ||
         fail "import refused without naming the holder: $(cat "$work/import.out")" ;;
    *) fail "the delayed import ended $status: $(cat "$work/import.out")" ;;
  esac
  echo "exact case: import status $status, the calendar's save kept"
elif [ "$exact" = yes ]; then
  echo "strace is not installed: the exact case skipped"
fi

# Rounds of real runs.
lost=0 import_saves=0 refused=0 repairs=0 read_only=0
for ((round = 1; round <= rounds; round++)); do
  rm -f "$work/stop"
  (
    saved=0 held=0 mended=0
    while [ -d "$work" ] && [ ! -e "$work/stop" ]; do
      for k in a b; do
        status=0
        "$files_program" -C "$dir" import --replace "$work/$k.ics" > "$work/loop.out" 2>&1 ||
          status=$?
        case $status in
          0) saved=$((saved + 1)) ;;
          3) held=$((held + 1)) ;;
          *) echo "import ended $status: $(cat "$work/loop.out")" > "$work/loop.fail" ;;
        esac
      done
      status=0
      "$files_program" -C "$dir" repair > "$work/repair.out" 2>&1 || status=$?
      case $status in
        0) mended=$((mended + 1)) ;;
        3) ;;
        *) echo "repair ended $status: $(cat "$work/repair.out")" > "$work/loop.fail" ;;
      esac
    done
    echo "$saved $held $mended" > "$work/loop.counts"
  ) &
  loop=$!
  # The calendar is started again while another program holds the set.
  tries=0
  until calendar_saves "ROUND $round"; do
    read_only=$((read_only + 1))
    tries=$((tries + 1))
    [ "$tries" -lt 50 ] || fail "round $round: the calendar found the set held 50 times"
  done
  touch "$work/stop"
  wait "$loop"
  [ ! -e "$work/loop.fail" ] || fail "round $round: $(cat "$work/loop.fail")"
  read -r saved held mended < "$work/loop.counts"
  import_saves=$((import_saves + saved))
  refused=$((refused + held))
  repairs=$((repairs + mended))
  day > "$work/day.txt"
  if ! grep -q "^ROUND $round" "$work/day.txt"; then
    lost=$((lost + 1))
    echo "round $round: the calendar's save is lost: $(tr '\n' '|' < "$work/day.txt")"
  fi
  grep -q '^IMPORT [ab]' "$work/day.txt" || fail "round $round: no imported event in the day"
done
"$files_program" -C "$dir" check > "$work/check.out" 2>&1 || fail "the set is not sound: $(cat "$work/check.out")"
echo "rounds: $rounds, calendar saves lost: $lost; imports saved: $import_saves, refused: $refused;" \
  "repairs run: $repairs; calendar starts beside a writer (read-only copy): $read_only"
[ "$lost" -eq 0 ] || exit 1
echo PASS
