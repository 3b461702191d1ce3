#!/bin/sh
# Peak resident memory and wall time of `quendaro-files sync` when every file
# of the vdir is new to the state: a vdir written by a first sync of a set,
# then synced (its state file removed) into an empty set, and back into the
# set that wrote it (the state lost: each item is matched to its own day
# again). With OLD=PATH, an earlier quendaro-files runs the same beside it,
# in the same run.
#
#   bench/sync_vdir_in_memory.sh BUILD_DIR [full|days]
#
# full (the default): the full set of build/bench/files_scale_set (109,208
# days, 1.18 M events; about 3 GB on the work place for the set, the vdir and
# the copies); days: the 235,111 events of bench/day_set_maker. Works on tmpfs
# (/dev/shm) unless WORK_ROOT names another place; needs GNU time.
set -eu

BUILD=$(cd "$1" && pwd)
SCALE=${2:-full}
QF=$BUILD/quendaro-files
WORK=$(mktemp -d "${WORK_ROOT:-/dev/shm}/quendaro-vdirin-XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is not installed"; exit 1; }

mkdir "$WORK/set" "$WORK/vdir"
case $SCALE in
  full) "$BUILD/bench/files_scale_set" "$WORK/set" > /dev/null ;;
  days) "$BUILD/bench/day_set_maker" "$WORK/set" > /dev/null ;;
  *) echo "full or days, not $SCALE"; exit 1 ;;
esac
"$QF" -C "$WORK/set" sync "$WORK/vdir" > /dev/null
rm "$WORK/set/QUENDARO.SYN"
echo "$(ls "$WORK/vdir" | wc -l) files in the vdir"

# measure NAME COMMAND...: wall time and peak RSS of one run.
measure() {
  name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$WORK/one" "$@" > "$WORK/out" 2> "$WORK/err" ||
    [ $? -eq 1 ] || { echo "$name failed: $(cat "$WORK/err")"; return; }
  set -- $(tail -n 1 "$WORK/one")
  printf '%-40s %8s s %8.1f MiB   %s\n' "$name" "$1" "$(echo "$2 / 1024" | bc -l)" \
    "$(tail -n 1 "$WORK/out" | sed 's/.*: //')"
}

run() {
  label=$1
  qf=$2
  rm -rf "$WORK/empty" "$WORK/lost"
  mkdir "$WORK/empty"
  measure "$label into an empty set" "$qf" -C "$WORK/empty" sync "$WORK/vdir"
  cp -r "$WORK/set" "$WORK/lost"
  measure "$label into its own set, state lost" "$qf" -C "$WORK/lost" sync "$WORK/vdir"
  measure "$label again, nothing changed" "$qf" -C "$WORK/lost" sync "$WORK/vdir"
}

run quendaro-files "$QF"
[ -z "${OLD:-}" ] || run earlier "$OLD"
