#!/bin/sh
# search and export at 109,208 days against calcurse over the same events,
# and against the floors of the work (reading the set; grep over calcurse's
# own file; reading the set and writing the output, also forced to disk as
# export forces its file before it takes its name), every process pinned to
# the same cores, the commands in turn, RUNS rounds, medians
# (bench/alternate_runs.py). Two sets: the light one of day_set_maker (a
# stand-up and a call every day, a dentist every hundredth, a remark every
# seventh) and the dense one of files_scale_set (ten spans a day, a remark on
# four days in five). calcurse imports our iCalendar export of each into a
# directory of its own (not timed). Figures in bench/README.md.
#
#   bench/search_export_bench.sh BUILD_DIR [RUNS] [CORES]
#
# RUNS defaults to 11, CORES to 8-13. With OLD=PATH, the quendaro-files at
# PATH (an earlier build) runs the same searches and exports in the same
# rounds. About 4 minutes and 1 GB of disk.
set -eu

BUILD=$(cd "$1" && pwd)
RUNS=${2:-11}
CORES=${3:-8-13}
QF=$BUILD/quendaro-files
HERE=$(cd "$(dirname "$0")" && pwd)
command -v calcurse > /dev/null || { echo "SKIP: calcurse is not installed"; exit 77; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quendaro-search-export-XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
cd "$WORK"

for set in light dense; do
  mkdir "$set" "cc-$set"
  if [ "$set" = light ]; then "$BUILD/bench/day_set_maker" "$set" > /dev/null
  else "$BUILD/bench/files_scale_set" "$set" > /dev/null; fi
  "$QF" -C "$set" export -o "$set.ics"
  calcurse -D "cc-$set" -q -i "$set.ics" > /dev/null 2>&1 || true
  echo "$set: $(grep -c BEGIN:VEVENT "$set.ics") events; calcurse holds $(wc -l < "cc-$set/apts")" \
    "appointments and $(wc -l < "cc-$set/todo" 2> /dev/null || echo 0) to-dos"
done
echo "found: ours $("$QF" -C light search dentist | wc -l)," \
  "calcurse $(calcurse -D cc-light -G --filter-pattern Dentist | grep -c Dentist)"

T=$(printf '\t')
cat > table <<TABLE
search word${T}-${T}$QF -C light search dentist
calcurse -G word${T}-${T}calcurse -D cc-light -G --filter-pattern Dentist
floor: cat the set${T}-${T}cat light/QUENDARO.DAT light/QUENDARO.MEM light/QUENDARO.K01
search regex${T}-${T}$QF -C light search --regex '^Zebra [0-9]*5\$'
calcurse -G regex${T}-${T}calcurse -D cc-light -G --filter-pattern '^Zebra [0-9]*5\$'
floor: grep -E calcurse's file${T}-${T}grep -E '^Zebra [0-9]*5\$' cc-light/apts
search regex that finds${T}-${T}$QF -C light search --regex 'dent(ist)?\$'
TABLE
for set in light dense; do
  cat >> table <<TABLE
export $set -o${T}-${T}$QF -C $set export -o $WORK/out.ics
export $set > file${T}$WORK/out2.ics${T}$QF -C $set export
calcurse --export=ical $set${T}$WORK/cc.ics${T}calcurse -D cc-$set --export=ical
floor: cat the $set set${T}-${T}cat $set/QUENDARO.DAT $set/QUENDARO.MEM $set/QUENDARO.K01
floor: write the $set output${T}$WORK/floor.ics${T}cat $set.ics
floor: write the $set output, fsync${T}-${T}dd if=$set.ics of=$WORK/floor-sync.ics bs=1M conv=fsync status=none
TABLE
done
if [ -n "${OLD:-}" ]; then
  cat >> table <<TABLE
earlier: search word${T}-${T}$OLD -C light search dentist
earlier: search regex${T}-${T}$OLD -C light search --regex '^Zebra [0-9]*5\$'
earlier: export light -o${T}-${T}$OLD -C light export -o $WORK/old.ics
earlier: export dense -o${T}-${T}$OLD -C dense export -o $WORK/old.ics
TABLE
fi
python3 "$HERE/alternate_runs.py" "$RUNS" "$CORES" table
