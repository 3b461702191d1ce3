#!/bin/sh
# Import of calcurse's own iCalendar export: `quendaro-files import` against
# `calcurse -i` of the same file, in the same run, each into an empty
# directory; median wall time and peak resident memory (GNU time) of the real
# binaries. Then a generated file of about 100 MB, which both are given too.
#
#   bench/import_calcurse_export.sh PATH/TO/quendaro-files [DAYS] [ROUNDS] [BIG_MB]
#
# calcurse holds 10 half-hour appointments a day on DAYS days (10,921 unless
# given, from 1 January 2000 on) and exports them with `calcurse -x ical`.
# The big file (BIG_MB, 100 unless given; 0 skips it) is ten one-hour events
# a day from 1 January 1801 on, as many days as it takes, each summary short
# enough for a line (so that the import reports nothing). Both programs run
# with TZ=UTC, or with BENCH_TZ's zone; BENCH_TZ=system leaves TZ unset, so
# that the C library consults /etc/localtime (which costs calcurse a stat at
# each of its local-time conversions). Exits 77 when calcurse is not
# installed. Needs python3 and awk.
set -eu

QF=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
DAYS=${2:-10921}
ROUNDS=${3:-5}
BIG_MB=${4:-100}
command -v calcurse > /dev/null 2>&1 || { echo "SKIP: calcurse is not installed"; exit 77; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quendaro-calcurse-export-XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
cd "$WORK"
if [ "${BENCH_TZ:-UTC}" = system ]; then
  unset TZ
else
  TZ=${BENCH_TZ:-UTC}
  export TZ
fi

mkdir source
python3 - "$DAYS" > source/apts <<'PY'
import datetime, sys
start = datetime.date(2000, 1, 1)
for i in range(int(sys.argv[1])):
    md = (start + datetime.timedelta(days=i)).strftime("%m/%d/%Y")
    for k in range(10):
        print(f"{md} @ {8 + k:02d}:00 -> {md} @ {8 + k:02d}:30 |Appt {k} {i}")
PY
: > source/todo
calcurse -D source -xical > export.ics

if [ "$BIG_MB" -gt 0 ]; then
  python3 - "$BIG_MB" > big.ics <<'PY'
import datetime, sys
limit = int(sys.argv[1]) * 1000 * 1000
out = sys.stdout
out.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//quendaro bench//EN\r\n")
size, day = 0, datetime.date(1801, 1, 1)
while size < limit and day.year < 2100:
    ymd = day.strftime("%Y%m%d")
    for k in range(10):
        event = (f"BEGIN:VEVENT\r\nUID:big-{ymd}-{k}@example.org\r\nDTSTAMP:20260101T000000Z\r\n"
                 f"DTSTART:{ymd}T{8 + k:02d}0000\r\nDTEND:{ymd}T{9 + k:02d}0000\r\n"
                 f"SUMMARY:Ev {k} {ymd}\r\nEND:VEVENT\r\n")
        out.write(event)
        size += len(event)
    day += datetime.timedelta(days=1)
out.write("END:VCALENDAR\r\n")
PY
fi

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

# run FILE: ROUNDS imports by each, alternating; prints the medians.
run() {
  file=$1
  : > ours.txt
  : > theirs.txt
  r=1
  while [ "$r" -le "$ROUNDS" ]; do
    rm -rf set cal && mkdir set cal
    # GNU time puts "Command exited with non-zero status N" before its line.
    /usr/bin/time -f "%e %M" -o t.txt "$QF" -C set import "$file" > ours.log 2>&1 || true
    tail -n 1 t.txt >> ours.txt
    /usr/bin/time -f "%e %M" -o t.txt calcurse -D cal -i "$file" > theirs.log 2>&1 || true
    tail -n 1 t.txt >> theirs.txt
    r=$((r + 1))
  done
  ours_s=$(awk '{print $1}' ours.txt | median)
  ours_k=$(awk '{print $2}' ours.txt | median)
  theirs_s=$(awk '{print $1}' theirs.txt | median)
  theirs_k=$(awk '{print $2}' theirs.txt | median)
  echo "$(wc -c < "$file") bytes, $(grep -c '^BEGIN:VEVENT' "$file") events, $ROUNDS rounds"
  echo "  quendaro-files import: $(tail -n 1 ours.log)"
  echo "  calcurse -i: $(grep -i 'apps' theirs.log | tail -n 1)"
  awk -v a="$ours_s" -v b="$theirs_s" -v ka="$ours_k" -v kb="$theirs_k" 'BEGIN {
    printf "  median seconds: quendaro-files %.2f, calcurse %.2f, ratio %.2f\n", a, b, a / b
    printf "  peak RSS: quendaro-files %.1f MiB, calcurse %.1f MiB\n", ka / 1024, kb / 1024 }'
}

echo "calcurse's export of $DAYS days:"
run export.ics
if [ "$BIG_MB" -gt 0 ]; then
  echo "generated file:"
  run big.ics
fi
