#!/usr/bin/env bash
# Times `quendaro-files sync` of a file set that holds all 109,208 days
# (1801-2099, one line at 09:00 each) into an empty vdir, and the re-sync
# when nothing changed; against vdirsyncer, in the same run, carrying the
# same vdir into an empty filesystem storage and syncing that pair again
# when nothing changed.
#
#   bench/sync_bench.sh build/quendaro-files [DAYS]
#
# The set is made on tmpfs (one commit per day is slow on a disk and not
# what is measured), then copied into a fresh directory on the disk under
# ${TMPDIR:-/tmp}, where both programs are timed.
set -eu
qf=$(realpath "$1")
days=${2:-109208}
python=/usr/bin/python3
shm=$(mktemp -d /dev/shm/quendaro-sync-bench-XXXXXX)
work=$(mktemp -d "${TMPDIR:-/tmp}/quendaro-sync-bench-XXXXXX")
trap 'rm -rf "$shm" "$work"' EXIT

"$python" - "$shm/days.json" "$days" << 'PY'
import datetime, json, sys
start = datetime.date(1801, 1, 1)
count = int(sys.argv[2])
lines = lambda n: [""] * 18 + ["Day %d" % n] + [""] * 29
json.dump([{"date": (start + datetime.timedelta(n)).isoformat(), "lines": lines(n), "remark": ""}
           for n in range(count)], open(sys.argv[1], "w"))
PY
mkdir "$shm/set" "$work/set" "$work/vdir" "$work/copy"
"$qf" -C "$shm/set" import "$shm/days.json" > /dev/null
cp "$shm/set"/QUENDARO.* "$work/set/"
rm -rf "$shm"

seconds() {  # COMMAND...: its wall-clock time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
sync_days() { "$qf" -C "$work/set" sync "$work/vdir"; }
first=$(seconds sync_days)
again=$(seconds sync_days)
files=$(ls "$work/vdir" | wc -l)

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
vds() { vdirsyncer -c "$work/vdirsyncer.conf" sync; }
peer_first=$(seconds vds)
peer_again=$(seconds vds)
copied=$(ls "$work/copy" | wc -l)

printf 'days %s, files %s (copied by vdirsyncer: %s)\n' "$days" "$files" "$copied"
printf 'into an empty vdir: sync %.2f s, vdirsyncer %.2f s, ratio %.3f\n' \
  "$first" "$peer_first" "$(echo "$first / $peer_first" | bc -l)"
printf 'nothing changed:    sync %.3f s, vdirsyncer %.3f s, ratio %.3f\n' \
  "$again" "$peer_again" "$(echo "$again / $peer_again" | bc -l)"
