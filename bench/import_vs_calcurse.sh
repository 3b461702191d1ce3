#!/bin/sh
# Import time of quendaro-files against calcurse -i, the same iCalendar file,
# measured in the same run on the real binaries (the disk of TMPDIR).
#
#   bench/import_vs_calcurse.sh PATH/TO/quendaro-files [DAYS] [ROUNDS]
#
# The file holds DAYS days (10,921 unless given) from 1 January 2000 on, with
# two half-hour events each and an all-day event with a description on every
# third day. Each round imports it into an empty file set and into an empty
# calcurse directory; the medians of the wall-clock times are printed with
# their ratio, and the fdatasync/fsync calls of one import of each when strace
# is there. Exits 77 when calcurse is not installed. Needs python3 (which
# writes the file) and awk.
set -eu

QF=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
DAYS=${2:-10921}
ROUNDS=${3:-5}
command -v calcurse > /dev/null 2>&1 || { echo "SKIP: calcurse is not installed"; exit 77; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quendaro-import-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
cd "$WORK"
TZ=UTC
export TZ

python3 - "$DAYS" > days.ics <<'PY'
import datetime, sys
days = int(sys.argv[1])
out = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//quendaro bench//EN"]
start = datetime.date(2000, 1, 1)
for i in range(days):
    d = start + datetime.timedelta(days=i)
    ymd = d.strftime("%Y%m%d")
    for n, (h, m) in enumerate(((9, 0), (14, 30))):
        end_h, end_m = (h, 30) if m == 0 else (h + 1, 0)
        out += ["BEGIN:VEVENT", f"UID:bench-{ymd}-{n}@example.org", "DTSTAMP:20260101T000000Z",
                f"DTSTART:{ymd}T{h:02d}{m:02d}00", f"DTEND:{ymd}T{end_h:02d}{end_m:02d}00",
                f"SUMMARY:Event {n} {i}", "END:VEVENT"]
    if i % 3 == 0:
        nxt = (d + datetime.timedelta(days=1)).strftime("%Y%m%d")
        out += ["BEGIN:VEVENT", f"UID:bench-{ymd}-all@example.org", "DTSTAMP:20260101T000000Z",
                f"DTSTART;VALUE=DATE:{ymd}", f"DTEND;VALUE=DATE:{nxt}",
                f"SUMMARY:Note {i}",
                "DESCRIPTION:A remark of some length for the day\\, with punctuation.",
                "END:VEVENT"]
out.append("END:VCALENDAR")
sys.stdout.write("\r\n".join(out) + "\r\n")
PY

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f\n", b - a }'; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

: > ours.txt
: > theirs.txt
r=1
while [ "$r" -le "$ROUNDS" ]; do
  rm -rf set cal && mkdir set cal
  t0=$(now)
  "$QF" -C set import days.ics > ours.log 2>&1 || { echo "quendaro-files import failed:"; tail -3 ours.log; exit 1; }
  t1=$(now)
  calcurse -D cal -i days.ics > theirs.log 2>&1 || { echo "calcurse -i failed:"; tail -3 theirs.log; exit 1; }
  t2=$(now)
  elapsed "$t0" "$t1" >> ours.txt
  elapsed "$t1" "$t2" >> theirs.txt
  r=$((r + 1))
done
ours=$(median < ours.txt)
theirs=$(median < theirs.txt)
echo "days: $DAYS, rounds: $ROUNDS"
echo "quendaro-files import: $(tail -1 ours.log)"
echo "calcurse -i: $(grep -i 'apps' theirs.log | tail -1)"
awk -v a="$ours" -v b="$theirs" \
  'BEGIN { printf "median seconds: quendaro-files %.3f, calcurse %.3f, ratio %.2f\n", a, b, a / b }'
if command -v strace > /dev/null 2>&1; then
  rm -rf set cal && mkdir set cal
  ours_syncs=$(strace -f -c -e trace=fsync,fdatasync "$QF" -C set import days.ics 2>&1 > /dev/null |
    awk '$NF == "fsync" || $NF == "fdatasync" {n += $4} END {print n + 0}')
  theirs_syncs=$(strace -f -c -e trace=fsync,fdatasync calcurse -D cal -i days.ics 2>&1 > /dev/null |
    awk '$NF == "fsync" || $NF == "fdatasync" {n += $4} END {print n + 0}')
  echo "fsync and fdatasync calls: quendaro-files $ours_syncs, calcurse $theirs_syncs"
fi
