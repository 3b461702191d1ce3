#!/bin/sh
# Reading iCalendar: `quendaro-files import` against `calcurse -i` on the
# same file, in the same run, each into an empty directory; wall time and
# peak resident memory of the real binaries (GNU time).
#
#   bench/ics_import.sh PATH/TO/quendaro-files [EVENTS]
#
# The file holds EVENTS (default 20000) one-hour events in Europe/Berlin
# time, two a day from 1 January 2000 on, and one all-day event with a
# description every tenth day.
set -eu

QF=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
EVENTS=${2:-20000}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quendaro-ics-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
cd "$WORK"
TZ=Europe/Berlin
export TZ

awk -v n="$EVENTS" 'BEGIN {
  split("31 28 31 30 31 30 31 31 30 31 30 31", days, " ")
  printf "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quendaro//bench//EN\r\n"
  y = 2000; m = 1; d = 1
  for (i = 0; i < n; i++) {
    hour = 8 + (i % 2) * 6
    stamp = sprintf("%04d%02d%02d", y, m, d)
    printf "BEGIN:VEVENT\r\nUID:bench-%d@example.org\r\nDTSTAMP:20250101T000000Z\r\n", i
    printf "DTSTART;TZID=Europe/Berlin:%sT%02d0000\r\n", stamp, hour
    printf "DTEND;TZID=Europe/Berlin:%sT%02d0000\r\n", stamp, hour + 1
    printf "SUMMARY:Meeting %d\r\nEND:VEVENT\r\n", i % 1000
    if (i % 2 == 1) {
      if (i % 20 == 1) {
        printf "BEGIN:VEVENT\r\nUID:bench-day-%d@example.org\r\nDTSTAMP:20250101T000000Z\r\n", i
        printf "DTSTART;VALUE=DATE:%s\r\nSUMMARY:Holiday\r\n", stamp
        printf "DESCRIPTION:A day off\\, with a description\r\nEND:VEVENT\r\n"
      }
      leap = (m == 2 && y % 4 == 0 && (y % 100 != 0 || y % 400 == 0))
      if (++d > days[m] + leap) { d = 1; if (++m > 12) { m = 1; y++ } }
    }
  }
  printf "END:VCALENDAR\r\n"
}' > events.ics

measure() {  # NAME COMMAND...: "NAME  seconds  KiB"
  name=$1
  shift
  /usr/bin/time -f "%e %M" -o time.txt "$@" > /dev/null 2> run.err || {
    echo "$name failed: $(tail -n 3 run.err)" >&2
  }
  printf '%-34s %8s s %8s KiB\n' "$name" $(cat time.txt)
}

echo "$(wc -c < events.ics) bytes, $EVENTS timed events"
mkdir dry real cal
measure "quendaro-files import --dry-run" "$QF" -C dry import --dry-run events.ics
measure "quendaro-files import" "$QF" -C real import events.ics
if command -v calcurse > /dev/null 2>&1; then
  measure "calcurse -i" calcurse -D cal -i events.ics
else
  echo "calcurse is not installed: no comparison"
fi
