#!/bin/sh
# add against khal new, and remind with the remarks, timed as whole programs
# start to exit in the same run. add writes a line into a set of every day
# 1801-2099 (day_set_maker's, 109,208 days) and into an empty one; khal new
# writes an event into an empty calendar of its own (a temporary HOME with
# the configuration of tests/khal_common.sh). Each run writes another day,
# so that every run saves. remind then names today's remark (one is added,
# the set has one on every seventh day only) with --remarks-at five minutes
# from now, and the same without remarks. Figures: bench/README.md.
#
#   bench/add_remind_bench.sh BUILD_DIR [RUNS]
set -eu

BUILD=$(cd "$1" && pwd)
RUNS=${2:-11}
QF=$BUILD/quendaro-files
MAKER=$BUILD/bench/day_set_maker
. "$(cd "$(dirname "$0")" && pwd)/../tests/khal_common.sh"
command -v khal > /dev/null 2>&1 || { echo "SKIP: khal is not installed"; exit 77; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quendaro-add-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
cd "$WORK"

# median_ms RUNS COMMAND...: the median of RUNS runs, in milliseconds; "{}"
# in the command is the date of the run's day: the i-th run's is i days from
# today. A status of 1 (remind: nothing to name) is no failure.
median_ms() {
  runs=$1
  shift
  : > times
  i=1
  while [ "$i" -le "$runs" ]; do
    day=$(date -d "+$i days" +%Y-%m-%d)
    args=
    for a in "$@"; do
      [ "$a" = "{}" ] && a=$day
      args="$args '$a'"
    done
    status=0
    start=$(date +%s%N)
    eval "$args" > /dev/null 2>&1 || status=$?
    end=$(date +%s%N)
    [ "$status" -le 1 ] || echo "failed ($status): $args" >&2
    echo $(((end - start) / 1000)) >> times
    i=$((i + 1))
  done
  sort -n times | awk '{ t[NR] = $1 } END { printf "%.1f", t[int((NR + 1) / 2)] / 1000 }'
}

mkdir full empty
"$MAKER" full
"$QF" -C full check
khal_setup "$WORK"
khal_run list today 1d > /dev/null 2>&1 || true  # khal makes its cache

echo "a line into a day (time to a saved line):"
full=$(median_ms "$RUNS" "$QF" -C full add "{}" 09:30 "Bench line")
empty=$(median_ms "$RUNS" "$QF" -C empty add "{}" 09:30 "Bench line")
kh=$(median_ms "$RUNS" khal_run new -a quendaro "{}" 09:30 10:00 "Bench line")
echo "  quendaro-files add, 109,208 days  $full ms"
echo "  quendaro-files add, empty set     $empty ms"
echo "  khal new, empty calendar          $kh ms"
echo "  lines added: $("$QF" -C full search 'bench line' | wc -l) + $("$QF" -C empty search 'bench line' | wc -l)," \
  "khal events: $(ls khal/calendar | wc -l)"
"$QF" -C full check

"$QF" -C full add today --remark "Bench remark" > /dev/null
at=$(date -d '+5 minutes' +%H:%M)
echo "remind at 109,208 days, today's remark at $at:"
"$QF" -C full remind --remarks-at "$at" | grep -q 'remark .*Bench remark' || echo "  the remark is not named!"
with=$(median_ms "$RUNS" "$QF" -C full remind --remarks-at "$at")
without=$(median_ms "$RUNS" "$QF" -C full remind --remarks-at off)
echo "  remind (remarks at $at)   $with ms"
echo "  remind --remarks-at off   $without ms"
