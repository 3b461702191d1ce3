#!/usr/bin/env bash
# `quendaro-files sync` of a whole file set into an empty vdir (the first
# sync) and the re-sync when nothing changed, against vdirsyncer carrying
# the same items between two filesystem vdirs and against the floor of
# writing the same files (sync_write_floor: each to a temporary name, one
# syncfs per batch of 16,384, the renames, one fsync of the directory), all
# in the same run. Wall time and peak RSS (GNU time's %e and %M) of each.
# Figures in bench/README.md.
#
#   bench/sync_scale.sh BUILD_DIR light|full
#
#   light  10,921 days from 1 January 1801, two events a day (09:00 and
#          14:30, half an hour each): 21,842 files
#   full   every day 1801-2099 (109,208), ten events a day and a remark on
#          four days in five, as files_scale_set writes them: 1,179,446 files
#
# BUILD_DIR holds quendaro-files, bench/files_scale_set and
# bench/sync_write_floor (a Release build: see bench/README.md).
# Environment:
#   RUNS=N      first sync, re-sync and floor N times each, alternating, each
#               first sync into a fresh vdir; the medians are given (1)
#   PEER=run    vdirsyncer as long as it takes (the default for light)
#   PEER=SECS   vdirsyncer's first sync cut off after SECS seconds (then no
#               re-sync of it); the default for full is 3600
#   PEER=skip   no vdirsyncer
#   OLD=PATH    an earlier quendaro-files runs its first sync and re-sync
#               beside this one (same set, fresh vdirs)
#   TMPDIR      where the work is done (the real disk: /tmp by default)
#
# The set is made on tmpfs and copied to the disk. Before each measured run
# the file system's dirty pages are written out (`sync`), so that no run
# pays for what the one before it left. Space: the full set needs about
# 3.6 M inodes and 15 GB at its peak (three vdirs of 1.18 M files); every
# directory is removed at the end, also when cut short.
set -eu

[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR light|full" >&2; exit 2; }
build=$(cd "$1" && pwd)
size=$2
qf=$build/quendaro-files
floor=$build/bench/sync_write_floor
maker=$build/bench/files_scale_set
runs=${RUNS:-1}
case $size in
  light) peer=${PEER:-run} ;;
  full) peer=${PEER:-3600} ;;
  *) echo "$0: the size is light or full, not '$size'" >&2; exit 2 ;;
esac
for tool in "$qf" "$floor" /usr/bin/time; do
  [ -x "$tool" ] || { echo "$0: $tool is missing (see bench/README.md)" >&2; exit 1; }
done
[ "$peer" = skip ] || command -v vdirsyncer > /dev/null ||
  { echo "$0: vdirsyncer is not installed (PEER=skip runs without it)" >&2; exit 1; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
shm=$(mktemp -d /dev/shm/quendaro-sync-scale-XXXXXX)
work=$(mktemp -d "${TMPDIR:-/tmp}/quendaro-sync-scale-XXXXXX")
trap 'rm -rf "$shm" "$work"' EXIT INT TERM HUP

# The set, on tmpfs, then on the disk.
mkdir "$shm/set" "$work/set"
if [ "$size" = full ]; then
  [ -x "$maker" ] || { echo "$0: $maker is missing" >&2; exit 1; }
  "$maker" "$shm/set"
else
  /usr/bin/python3 - "$shm/days.json" 10921 << 'PY'
import datetime, json, sys
start = datetime.date(1801, 1, 1)
def lines(n):
    day = [""] * 48
    day[18] = "Meeting %d" % n     # 09:00
    day[29] = "Call %d" % n        # 14:30
    return day
json.dump([{"date": (start + datetime.timedelta(n)).isoformat(), "lines": lines(n), "remark": ""}
           for n in range(int(sys.argv[2]))], open(sys.argv[1], "w"))
PY
  "$qf" -C "$shm/set" import "$shm/days.json" > /dev/null
fi
cp "$shm/set"/QUENDARO.* "$work/set/"
rm -rf "$shm"
mkdir "$shm"

# measure LABEL COMMAND...: runs it under GNU time after the disk caught up;
# appends "LABEL SECONDS KIB" to $work/figures; its output in $shm/out.
measure() {
  local label=$1
  shift
  sync
  if ! /usr/bin/time -f "%e %M" -o "$shm/time" "$@" > "$shm/out" 2> "$shm/err"; then
    echo "$label failed: $(tail -n 3 "$shm/err") $(tail -n 2 "$shm/time")" >&2
    return 1
  fi
  echo "$label $(tail -n 1 "$shm/time")" >> "$work/figures"
}

# median LABEL FIELD: the median of a label's seconds (2) or KiB (3).
median() {
  local values
  values=$(awk -v l="$1" -v f="$2" '$1 == l { print $f }' "$work/figures" | sort -g)
  [ -n "$values" ] || { echo "-"; return; }
  echo "$values" | sed -n "$((($(echo "$values" | wc -l) + 1) / 2))p"
}

: > "$work/figures"
sync_pair() {  # LABEL BINARY: first sync into a fresh vdir, then the re-sync
  local label=$1 binary=$2
  rm -rf "$work/vdir" "$work/days"
  cp -r "$work/set" "$work/days"
  mkdir "$work/vdir"
  measure "$label-first" "$binary" -C "$work/days" sync "$work/vdir"
  tail -n 1 "$shm/out" > "$work/$label-first-summary"
  measure "$label-again" "$binary" -C "$work/days" sync "$work/vdir"
  tail -n 1 "$shm/out" > "$work/$label-again-summary"
}
for ((run = 1; run <= runs; ++run)); do
  [ -z "${OLD:-}" ] || sync_pair old "$OLD"
  sync_pair sync "$qf"
  rm -rf "$work/floor"
  mkdir "$work/floor"
  measure floor-whole "$floor" "$work/vdir" "$work/floor"
  echo "floor $(sed -n 's/.*bytes, \([0-9.]*\) s writing/\1/p' "$shm/out") 0" >> "$work/figures"
  floor_line=$(cat "$shm/out")
done
rm -rf "$work/floor"
files=$(find "$work/vdir" -maxdepth 1 -name '*.ics' | wc -l)

peer_note=""
if [ "$peer" != skip ]; then
  mkdir "$work/copy" "$work/status"
  cat > "$work/vdirsyncer.conf" << CONF
[general]
status_path = "$work/status/"
[pair days]
a = "days_vdir"
b = "days_copy"
collections = null
[storage days_vdir]
type = "filesystem"
path = "$work/vdir/"
fileext = ".ics"
[storage days_copy]
type = "filesystem"
path = "$work/copy/"
fileext = ".ics"
CONF
  vdirsyncer -c "$work/vdirsyncer.conf" discover > /dev/null 2>&1
  if [ "$peer" = run ]; then
    measure vdirsyncer-first vdirsyncer -c "$work/vdirsyncer.conf" sync
    measure vdirsyncer-again vdirsyncer -c "$work/vdirsyncer.conf" sync
  elif measure vdirsyncer-first timeout "$peer" vdirsyncer -c "$work/vdirsyncer.conf" sync; then
    measure vdirsyncer-again vdirsyncer -c "$work/vdirsyncer.conf" sync
  else
    peer_note=" (cut off after $peer s: no re-sync)"
    echo "vdirsyncer-first $peer 0" >> "$work/figures"
  fi
  copied=$(find "$work/copy" -maxdepth 1 -name '*.ics' | wc -l)
  peer_note="; vdirsyncer copied $copied$peer_note"
fi

mib() { [ "$1" = - ] && echo - || echo "scale=1; $1 / 1024" | bc; }
ratio() { { [ "$1" = - ] || [ "$2" = - ] || [ "$2" = 0 ]; } && echo - || echo "scale=3; $1 / $2" | bc; }
first=$(median sync-first 2) again=$(median sync-again 2) floor_s=$(median floor 2)
peer_first=$(median vdirsyncer-first 2) peer_again=$(median vdirsyncer-again 2)
echo "set $size: $files files in the vdir$peer_note"
echo "load average: $load_before at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end"
echo "sync first:  $(cat "$work/sync-first-summary")"
echo "sync again:  $(cat "$work/sync-again-summary")"
echo "floor:       $floor_line"
printf '%-26s %9s %10s\n' "run (median of $runs)" seconds "peak MiB"
for label in old-first old-again sync-first sync-again floor floor-whole vdirsyncer-first \
             vdirsyncer-again; do
  s=$(median "$label" 2)
  [ "$s" = - ] || printf '%-26s %9s %10s\n' "$label" "$s" "$(mib "$(median "$label" 3)")"
done
echo "first sync / floor:          $(ratio "$first" "$floor_s")"
echo "first sync / vdirsyncer's:   $(ratio "$first" "$peer_first")"
echo "re-sync / vdirsyncer's:      $(ratio "$again" "$peer_again")"
if [ -n "${OLD:-}" ]; then
  echo "first sync / earlier's:      $(ratio "$first" "$(median old-first 2)")"
  echo "re-sync / earlier's:         $(ratio "$again" "$(median old-again 2)")"
fi
