#!/bin/sh
# quendaro-files at the size the format allows, against calcurse on the same
# events in the same run: a set of all 109,208 days 1801-2099 (written by
# files_scale_set), then the wall time and peak resident memory (GNU time's
# %e and %M) of check, export in every format, and repair of a set with one
# damaged counter; calcurse imports our iCalendar export into a directory of
# its own and exports it again. Figures in bench/README.md.
#
#   bench/files_scale.sh BUILD_DIR [RUNS]
#
# Each figure is the median of RUNS runs (3 by default). With OLD=PATH, the
# quendaro-files at PATH (an earlier build) runs check, export and repair
# beside this one, for a before-and-after in the same run. Needs GNU time
# (/usr/bin/time) and calcurse; about 2 minutes and 1.5 GB of disk.
set -eu

BUILD=$(cd "$1" && pwd)
RUNS=${2:-3}
QF=$BUILD/quendaro-files
GEN=$BUILD/bench/files_scale_set
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quendaro-scale-XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
command -v calcurse > /dev/null || { echo "calcurse is not installed"; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is not installed"; exit 1; }

# measure NAME COMMAND...: the median wall time and peak RSS of RUNS runs;
# the command named by $PREPARE, when set, runs before each of them.
measure() {
  name=$1
  shift
  : > "$WORK/runs"
  i=0
  while [ "$i" -lt "$RUNS" ]; do
    [ -z "${PREPARE:-}" ] || "$PREPARE"
    /usr/bin/time -f "%e %M" -o "$WORK/one" "$@" > /dev/null 2> "$WORK/err" || true
    # GNU time puts "Command exited with non-zero status" first when it did.
    tail -n 1 "$WORK/one" >> "$WORK/runs"
    i=$((i + 1))
  done
  seconds=$(cut -d' ' -f1 "$WORK/runs" | sort -n | sed -n "$(((RUNS + 1) / 2))p")
  kib=$(cut -d' ' -f2 "$WORK/runs" | sort -n | sed -n "$(((RUNS + 1) / 2))p")
  printf '%-34s %8s s %8.1f MiB\n' "$name" "$seconds" "$(echo "$kib / 1024" | bc -l)"
}

mkdir "$WORK/set"
"$GEN" "$WORK/set"
"$QF" -C "$WORK/set" export -o "$WORK/days.ics"
echo "set: $(du -sh "$WORK/set" | cut -f1), $(grep -c BEGIN:VEVENT "$WORK/days.ics") events," \
  "iCalendar export $(du -h "$WORK/days.ics" | cut -f1)"

measure "quendaro-files check" "$QF" -C "$WORK/set" check
for format in ics csv json days-json days-csv; do
  measure "quendaro-files export $format" "$QF" -C "$WORK/set" export --format "$format" \
    -o "$WORK/out"
done
measure "quendaro-files export ics | cat" sh -c "\"$QF\" -C \"$WORK/set\" export | cat"
# repair: one counter wrong, so that the whole set is written again.
damaged() {
  rm -rf "$WORK/damaged"
  cp -r "$WORK/set" "$WORK/damaged"
  printf '\011' | dd of="$WORK/damaged/QUENDARO.DAT" bs=1 seek=1090 conv=notrunc 2> /dev/null
}
PREPARE=damaged measure "quendaro-files repair" "$QF" -C "$WORK/damaged" repair
if [ -n "${OLD:-}" ]; then
  measure "earlier check" "$OLD" -C "$WORK/set" check
  measure "earlier export ics" "$OLD" -C "$WORK/set" export -o "$WORK/out"
  measure "earlier export csv (per day)" "$OLD" -C "$WORK/set" export --format csv -o "$WORK/out"
  measure "earlier export json (per day)" "$OLD" -C "$WORK/set" export --format json -o "$WORK/out"
  PREPARE=damaged measure "earlier repair" "$OLD" -C "$WORK/damaged" repair
fi

# calcurse on the same events: import of our export, then its own export.
empty_calcurse() {
  rm -rf "$WORK/calcurse"
  mkdir "$WORK/calcurse"
}
PREPARE=empty_calcurse measure "calcurse -i (import)" calcurse -D "$WORK/calcurse" -q -i \
  "$WORK/days.ics"
echo "calcurse holds $(wc -l < "$WORK/calcurse/apts") appointments"
measure "calcurse --export=ical" calcurse -D "$WORK/calcurse" --export=ical
