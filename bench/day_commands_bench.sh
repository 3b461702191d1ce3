#!/bin/sh
# agenda for one day and search over all 109,208 days, timed as whole
# programs against the peers over the same events: khal (list, search) and
# calcurse (-a, -Q --filter-pattern). The set comes from day_set_maker; our
# iCalendar export of it goes into calcurse (calcurse -i) and into a vdir of
# one file per event that khal reads, each peer with its own configuration
# in a temporary directory. Figures and how they were taken: bench/README.md.
#
#   bench/day_commands_bench.sh BUILD_DIR [RUNS]
#
# RUNS (default 5) timed runs of each command; the median is printed. The
# slow peers run fewer times (at most 3, calcurse's search once).
set -eu

BUILD=$(cd "$1" && pwd)
RUNS=${2:-5}
QF=$BUILD/quendaro-files
. "$(cd "$(dirname "$0")" && pwd)/../tests/khal_common.sh"
MAKER=$BUILD/bench/day_set_maker
for peer in calcurse khal; do
  command -v "$peer" > /dev/null 2>&1 || { echo "SKIP: $peer is not installed (apt-get install $peer)"; exit 77; }
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quendaro-day-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
cd "$WORK"

# The median of RUNS runs of a command, in milliseconds.
median_ms() {
  runs=$1
  shift
  : > times
  i=0
  while [ "$i" -lt "$runs" ]; do
    start=$(date +%s%N)
    "$@" > /dev/null 2>&1 || true
    end=$(date +%s%N)
    echo $(((end - start) / 1000)) >> times
    i=$((i + 1))
  done
  sort -n times | awk '{ t[NR] = $1 } END { printf "%.1f", t[int((NR + 1) / 2)] / 1000 }'
}

mkdir set
"$MAKER" set
"$QF" -C set check
"$QF" -C set export -o days.ics
echo "events exported: $(grep -c BEGIN:VEVENT days.ics)"

mkdir calcurse
calcurse -D calcurse -i days.ics | tail -1

khal_setup "$WORK"
awk -v dir=khal/calendar 'BEGIN { RS = "\r\n"; ORS = "\r\n" }
  /^BEGIN:VEVENT$/ { n++; f = sprintf("%s/%d.ics", dir, n)
                     print "BEGIN:VCALENDAR" > f; print "VERSION:2.0" > f
                     print "PRODID:-//Quendaro//quendaro-files//EN" > f; inside = 1 }
  inside { print > f }
  /^END:VEVENT$/ { print "END:VCALENDAR" > f; close(f); inside = 0 }' days.ics
start=$(date +%s)
khal_run list today 1d > /dev/null
echo "khal's first run (builds its cache of $(ls khal/calendar | wc -l) events): $(( $(date +%s) - start )) s"

today=$(date +%Y-%m-%d)
echo "one day ($today):"
ours=$(median_ms "$RUNS" "$QF" -C set agenda)
cc=$(median_ms 3 calcurse -D calcurse -a)
kh=$(median_ms 3 khal_run list today 1d)
echo "  quendaro-files agenda  $ours ms"
echo "  calcurse -a            $cc ms"
echo "  khal list today 1d     $kh ms"
echo "search 'dentist' (1,093 events):"
ours=$(median_ms "$RUNS" "$QF" -C set search dentist)
kh=$(median_ms 3 khal_run search dentist)
# calcurse takes --from and --to from 1902 to 2037 only: it searches those
# 49,673 days (fewer than our 109,208), and its pattern is a regular
# expression with case (ours and khal's ignore case).
cc=$(median_ms 1 calcurse -D calcurse -Q --from 01/01/1902 --to 12/31/2037 --filter-pattern Dentist)
echo "  quendaro-files search  $ours ms"
echo "  calcurse -Q --filter-pattern (1902-2037)  $cc ms"
echo "  khal search            $kh ms"
echo "found: ours $("$QF" -C set search dentist | wc -l), khal $(khal_run search dentist | grep -c Dentist)," \
  "calcurse $(calcurse -D calcurse -Q --from 01/01/1902 --to 12/31/2037 --filter-pattern Dentist | grep -c Dentist)"
