#!/usr/bin/env bash
# A phone's events through sync and back: a phone app (tests/phone.py on
# Debian's python3-caldav) puts events on a Radicale server on 127.0.0.1 —
# weekly series with an EXDATE and an override, times in Berlin, Tokyo and
# New York with their VTIMEZONEs, alarms, places, attendees, properties of
# its own, a three-day event — and edits and deletes some there; vdirsyncer
# carries them to a vdir, quendaro-files sync into the days, and the
# calendar in tmux edits some of them here.
#
#   sync_phone_test.sh QUENDARO QUENDARO-FILES
#
# The days show every occurrence of each series in its half hours (local
# time); the phone's own edits and deletions arrive; what is edited here
# goes back as only that change (a title, an occurrence retitled as an
# override, an occurrence blanked as an EXDATE), and everything else of
# every event, read back through the phone's client, is as the phone left
# it; events nobody edited here are never written; a second round of syncs
# writes nothing; a series renamed on the phone is renamed on each of its
# days here but the one edited here. Every check is made and each failure named before the
# test ends. Exit status 77 (skipped) when radicale, vdirsyncer, curl, tmux
# or python3-caldav is missing.
set -u
program=$(realpath "$1")
qf=$(realpath "$2")
# shellcheck source=tests/tmux_common.sh
. "$(dirname "$0")/tmux_common.sh"
# shellcheck source=tests/radicale_common.sh
. "$(dirname "$0")/radicale_common.sh"
skip_without radicale vdirsyncer curl tmux

work=$(mktemp -d "${TMPDIR:-/tmp}/quendaro-phone-XXXXXX")
mkdir "$work/set" "$work/vdir"
export TZ=UTC
server="$work/tmux"
T() { tmux -S "$server" -f /dev/null "$@"; }
trap 'T kill-server 2> /dev/null; stop_radicale; rm -rf "$work"' EXIT INT TERM
if ! "$python" -c 'import caldav, icalendar, dateutil' 2> /dev/null; then
  echo "python3-caldav is not installed (apt-get install python3-caldav): skipped"
  exit 77
fi

# A check that fails is named and the test goes on; the test fails at its
# end when any did.
problems=0
problem() {
  echo "FAIL: $*"
  problems=$((problems + 1))
}

# --- the server, the phone, vdirsyncer --------------------------------------
start_radicale phone 'pocket-secret'
url="http://127.0.0.1:$port/phone/days/"
today=$(date +%Y-%m-%d)
phone() { "$python" "$(dirname "$0")/phone.py" "$url" phone 'pocket-secret' "$@"; }
phone make "$today" "$work/phone.json" || fail "the phone could not make its events"

vdirsyncer_pair "$url" phone 'pocket-secret'
sync_days() {
  "$qf" -C "$work/set" sync "$work/vdir" > "$work/sync.out" 2> "$work/sync.err"
  status=$?
  [ "$status" -le 1 ] || fail "sync: status $status: $(cat "$work/sync.err")"
}
# Both ways: the server to the vdir, the vdir and the days, the vdir back.
round() {
  vds sync
  sync_days
  vds sync
}
vds discover
round

# The phone's check, its differences named one by one.
phone_check() {  # WHEN EDITS...
  local when=$1
  shift
  phone check "$work/phone.json" "$@" > "$work/check.out" 2>&1 ||
    problem "$when, the phone reads back:
$(cat "$work/check.out")"
}
# Every occurrence the phone has, in the half hours of its day here: the
# first 17 characters of its title in each half hour it spans.
days_show() {  # WHEN
  local when=$1 first last
  phone occurrences "$work/phone.json" > "$work/occurrences"
  first=$(sort "$work/occurrences" | head -n 1 | cut -d' ' -f1)
  last=$(sort "$work/occurrences" | tail -n 1 | cut -d' ' -f1)
  "$qf" -C "$work/set" export --format days-json --from "$first" --to "$last" > "$work/days.json"
  "$python" - "$work/occurrences" "$work/days.json" > "$work/missing" << 'PY'
import json, sys
days = {day["date"]: day["lines"] for day in json.load(open(sys.argv[2]))}
for line in open(sys.argv[1]):
    date, slot, summary = line.rstrip("\n").split(" ", 2)
    held = days.get(date, [""] * 48)[int(slot) - 1]
    if held != summary[:17]:
        print(f"{date} half hour {slot}: {held!r}, not {summary[:17]!r}")
PY
  [ ! -s "$work/missing" ] || problem "$when, occurrences missing in the days:
$(cat "$work/missing")"
}
line_at() {  # SLOT: today's text there
  "$qf" -C "$work/set" export --format days-json --from "$today" --to "$today" |
    "$python" -c "import json, sys; print(json.load(sys.stdin)[0]['lines'][$1 - 1])"
}

# --- synced in: nothing written back ----------------------------------------
days_show "after the first sync"
phone_check "after the first sync, nothing edited here"

# --- the phone edits one event and deletes another --------------------------
lunch_was=$(phone slots "$work/phone.json" | awk '$1 == "lunch" { print $2 }')
dentist=$(phone slots "$work/phone.json" | awk '$1 == "dentist" { print $2 }')
phone edit "$work/phone.json" || fail "the phone could not edit its events"
lunch=$(phone slots "$work/phone.json" | awk '$1 == "lunch" { print $2 }')
round
[ "$(line_at "$lunch")" = 'Lunch with Bo' ] ||
  problem "the phone's edit did not arrive: '$(line_at "$lunch")' at half hour $lunch"
[ -z "$(line_at "$lunch_was")" ] ||
  problem "the lunch's old half hour still holds '$(line_at "$lunch_was")'"
[ -z "$(line_at "$dentist")" ] ||
  problem "the phone's deletion did not arrive: '$(line_at "$dentist")' is still there"
days_show "after the phone's edits"
phone_check "after the phone's edits, nothing edited here"

# --- edits here, in the day sheet -------------------------------------------
# Types TEXT over each half hour of the span at SLOT (COUNT long); an empty
# TEXT blanks them.
retype() {  # SLOT COUNT TEXT
  local i
  for ((i = 0; i < $2; i++)); do
    T send-keys -t app Home
    [ $(($1 + i)) -gt 1 ] && T send-keys -t app -N $(($1 + i - 1)) Down
    T send-keys -t app -N 20 DC
    [ -z "$3" ] || T send-keys -t app -l "$3"
  done
}
read -r choir choir_count < <(phone slots "$work/phone.json" | awk '$1 == "choir" { print $2, $3 }')
read -r swim swim_count < <(phone slots "$work/phone.json" | awk '$1 == "swim" { print $2, $3 }')
read -r call call_count < <(phone slots "$work/phone.json" | awk '$1 == "call" { print $2, $3 }')
open_day_sheet "$work/set"
wait_for "screen | grep -q 'Choir'" || problem "today's occurrence of the series is not in the day sheet"
retype "$choir" "$choir_count" 'Choir at Max'
retype "$swim" "$swim_count" ''
retype "$call" "$call_count" 'Call New York'
rm -f "$work/stty"
T send-keys -t app C-j
wait_for "screen | grep -q 'SUNDAY'" || fail "the day sheet did not close"
T send-keys -t app C-q
expect_restored 0
T kill-server
if [ "$(line_at "$choir")" != 'Choir at Max' ] || [ -n "$(line_at "$swim")" ] ||
  [ "$(line_at "$call")" != 'Call New York' ]; then
  fail "the day sheet did not save the edits"
fi

sync_days
vds sync
edits=(summary:call='Call New York' occurrence:choir='Choir at Max' blank:swim)
phone_check "after the edits here" "${edits[@]}"

# --- a second round: nothing more to write -----------------------------------
round
grep -q ': 0 days saved, 0 files written, 0 removed' "$work/sync.out" ||
  problem "a sync with nothing new still had work: $(cat "$work/sync.out")"
phone_check "after a second round" "${edits[@]}"

# --- the phone renames the series: every occurrence but the one edited here --
phone rename-series "$work/phone.json" || fail "the phone could not rename its series"
round
days_show "after the phone renamed the series"
[ -z "$(line_at "$swim")" ] || problem "the occurrence blanked here is back: '$(line_at "$swim")'"
phone_check "after the phone renamed the series"

if [ "$problems" != 0 ]; then
  echo "$problems checks failed"
  exit 1
fi
echo "PASS"
