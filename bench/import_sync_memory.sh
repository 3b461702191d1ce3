#!/bin/sh
# Peak resident memory and wall time of `quendaro-files import` (three events
# into a full set) and `sync` (the full set into an empty vdir, then again
# with nothing changed) over the set of all 109,208 days that day_set_maker
# writes (235,111 events: two lines a day, a third on every hundredth day, a
# remark on every seventh). With OLD=PATH, an earlier quendaro-files runs the
# same beside it, in the same run. Also the memory of `--version`, which is
# what the binary and its libraries take before they read a byte.
#
#   bench/import_sync_memory.sh BUILD_DIR
#
# Works on tmpfs (/dev/shm) unless WORK_ROOT names another place; needs GNU
# time (/usr/bin/time) and about 1.2 GB there for the set and two vdirs.
set -eu

BUILD=$(cd "$1" && pwd)
QF=$BUILD/quendaro-files
WORK=$(mktemp -d "${WORK_ROOT:-/dev/shm}/quendaro-memory-XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is not installed"; exit 1; }

mkdir "$WORK/set"
"$BUILD/bench/day_set_maker" "$WORK/set"
cat > "$WORK/few.ics" <<'ICS'
BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//bench//few//EN
BEGIN:VEVENT
UID:few-1@bench
DTSTAMP:20260101T000000Z
DTSTART:20300105T100000
DTEND:20300105T103000
SUMMARY:Haircut
END:VEVENT
BEGIN:VEVENT
UID:few-2@bench
DTSTAMP:20260101T000000Z
DTSTART:19500301T120000
DTEND:19500301T130000
SUMMARY:Lunch
END:VEVENT
BEGIN:VEVENT
UID:few-3@bench
DTSTAMP:20260101T000000Z
DTSTART:20991231T200000
DTEND:20991231T203000
SUMMARY:Party
END:VEVENT
END:VCALENDAR
ICS

# measure NAME COMMAND...: wall time and peak RSS of one run.
measure() {
  name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$WORK/one" "$@" > /dev/null 2> "$WORK/err" ||
    { echo "$name failed: $(cat "$WORK/err")"; return; }
  set -- $(tail -n 1 "$WORK/one")
  printf '%-34s %8s s %8.1f MiB\n' "$name" "$1" "$(echo "$2 / 1024" | bc -l)"
}

run() {
  label=$1
  qf=$2
  measure "$label --version" "$qf" --version
  rm -rf "$WORK/work" "$WORK/vdir"
  cp -r "$WORK/set" "$WORK/work"
  mkdir "$WORK/vdir"
  measure "$label import (3 events)" "$qf" -C "$WORK/work" import "$WORK/few.ics"
  measure "$label sync (first)" "$qf" -C "$WORK/work" sync "$WORK/vdir"
  measure "$label sync (no change)" "$qf" -C "$WORK/work" sync "$WORK/vdir"
  echo "$label: $(ls "$WORK/vdir" | wc -l) files in the vdir"
}

run quendaro-files "$QF"
[ -z "${OLD:-}" ] || run earlier "$OLD"
