#!/bin/sh
# The calendar's time from its start to its first complete frame, against
# calcurse on the same events and against a bare process start, in one run:
# the set of all 109,208 days from day_set_maker, our iCalendar export of it
# imported into calcurse (a directory of its own), and bench/first_frame
# timing each program on a pseudo-terminal of 80 x 25, taking turns run by
# run. The calendar gets a key with the terminal's answer, so that it leaves
# its opening screen as soon as it has drawn it; its frame is complete with
# the calendar's month (learnt from the bytes it writes). calcurse's frame
# is complete with its key bar ("OtherCmd"); the floor is bench/bare_start,
# one byte written by a process linked with the C library alone. Figures in
# bench/README.md.
#
#   bench/first_frame.sh BUILD_DIR [RUNS] [CPUS]
#
# RUNS (default 51) starts of each program; CPUS (default 2,3) the cores that
# the whole run is pinned to. With OLD=PATH, the quendaro at PATH (an earlier
# build) takes its turns too, for a before-and-after in the same run.
set -eu

BUILD=$(cd "$1" && pwd)
RUNS=${2:-51}
CPUS=${3:-2,3}
command -v calcurse > /dev/null 2>&1 || { echo "SKIP: calcurse is not installed"; exit 77; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quendaro-frame-XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM

mkdir "$WORK/set" "$WORK/calcurse"
"$BUILD/bench/day_set_maker" "$WORK/set"
"$BUILD/quendaro-files" -C "$WORK/set" export -o "$WORK/days.ics"
calcurse -D "$WORK/calcurse" -q -i "$WORK/days.ics" > /dev/null 2>&1 || true
echo "calcurse holds $(wc -l < "$WORK/calcurse/apts") appointments and events"

set -- quendaro x "" "$BUILD/quendaro" -C "$WORK/set" --
if [ -n "${OLD:-}" ]; then
  set -- "$@" earlier x "" "$OLD" -C "$WORK/set" --
fi
set -- "$@" calcurse "" OtherCmd calcurse -D "$WORK/calcurse" -- \
  "bare start" "" x "$BUILD/bench/bare_start"
TERM=xterm-256color LANG=C.UTF-8 taskset -c "$CPUS" "$BUILD/bench/first_frame" "$RUNS" "$@"
