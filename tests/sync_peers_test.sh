#!/usr/bin/env bash
# quendaro-files sync against the real thing: a Radicale CalDAV server on
# 127.0.0.1 (storage in a temporary directory, one user), vdirsyncer
# carrying a vdir to and from it, khal reading the same vdir, and the
# calendar itself in tmux writing the days.
#
#   sync_peers_test.sh QUENDARO QUENDARO-FILES
#
# Days saved in the calendar -> sync -> vdirsyncer -> on the server (a CalDAV
# REPORT) and in khal; an event put on the server, edited and deleted ->
# vdirsyncer -> sync -> in the day sheet; a conflict made on both sides kept
# both ways; a sync killed half way and run again ends where it should.
# Exit status 77 (skipped) when radicale, vdirsyncer, khal, curl or tmux is
# missing: apt-get install radicale vdirsyncer khal curl tmux
set -u
program=$(realpath "$1")
qf=$(realpath "$2")
# shellcheck source=tests/tmux_common.sh
. "$(dirname "$0")/tmux_common.sh"
# shellcheck source=tests/radicale_common.sh
. "$(dirname "$0")/radicale_common.sh"
skip_without radicale vdirsyncer khal curl tmux

work=$(mktemp -d "${TMPDIR:-/tmp}/quendaro-sync-XXXXXX")
mkdir "$work/set" "$work/vdir"
export TZ=UTC
server="$work/tmux"
T() { tmux -S "$server" -f /dev/null "$@"; }
trap 'T kill-server 2> /dev/null; stop_radicale; rm -rf "$work"' EXIT INT TERM

# --- the server, the vdirsyncer pair, khal --------------------------------
start_radicale test x
url="http://127.0.0.1:$port/test/days/"
dav() { curl -s -u test:x "$@"; }
[ "$(dav -o /dev/null -w '%{http_code}' -X MKCALENDAR "$url")" = 201 ] ||
  fail "no calendar made on the server"

vdirsyncer_pair "$url" test x
vds discover

cat > "$work/khal.conf" << CONF
[calendars]
[[days]]
path = $work/vdir/
type = calendar
[locale]
timeformat = %H:%M
dateformat = %Y-%m-%d
longdateformat = %Y-%m-%d
datetimeformat = %Y-%m-%d %H:%M
longdatetimeformat = %Y-%m-%d %H:%M
[sqlite]
path = $work/khal.db
CONF

# Every event on the server, one "SUMMARY DTSTART" line each, sorted.
on_server() { events_on "$url" test x; }
# The server's name (href) of the event whose SUMMARY is $1.
href_of() {
  calendar_report "$url" test x | "$python" -c '
import re, sys
for response in re.findall(r"<(?:D:)?response>(.*?)</(?:D:)?response>", sys.stdin.read(), re.S | re.I):
    if "SUMMARY:" + sys.argv[1] + "\r" in response or "SUMMARY:" + sys.argv[1] + "\n" in response:
        print(re.search(r"<(?:D:)?href>(.*?)</(?:D:)?href>", response, re.I).group(1).rsplit("/", 1)[1])' "$1"
}
put_event() {  # UID START END SUMMARY [NAME]: put on the server as NAME (default UID.ics)
  local body code
  body=$(printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:%s\r\nDTSTAMP:20300101T000000Z\r\nDTSTART:%s\r\nDTEND:%s\r\nSUMMARY:%s\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' "$1" "$2" "$3" "$4")
  code=$(dav -o /dev/null -w '%{http_code}' -X PUT -H 'Content-Type: text/calendar' \
    --data-binary "$body" "$url${5:-$1.ics}")
  case $code in 201 | 204) ;; *) fail "PUT $1 answered $code" ;; esac
}
sync_days() {  # [OPTIONS]: quendaro-files sync, its status in $status
  "$qf" -C "$work/set" sync "$@" "$work/vdir" > "$work/sync.out" 2> "$work/sync.err"
  status=$?
}
line_at() {  # SLOT (0: the remark): today's text there, from a JSON export
  "$qf" -C "$work/set" export --format days-json | "$python" -c "
import json, sys
for day in json.load(sys.stdin):
    if day['date'] == '$today': print(day['lines'][$1 - 1] if $1 else day['remark'])"
}

# --- the calendar: today's day sheet ---------------------------------------
today=$(date +%Y-%m-%d)
day=$(date +%Y%m%d)
leave_day() {  # KEY: C-j saves (Ctrl-Enter), C-q leaves the sheet without saving
  rm -f "$work/stty"
  T send-keys -t app "$1"
  wait_for "screen | grep -q 'SUNDAY'" || fail "the day sheet did not close"
  T send-keys -t app C-q
  expect_restored 0
  T kill-server
}
# Home goes to 12:00AM, PgUp to the top of the next column: 8:00AM, 4:00PM.
goto_slot() {  # 19 (09:00) or 33 (16:00)
  T send-keys -t app Home PgUp
  if [ "$1" = 33 ]; then T send-keys -t app PgUp; else T send-keys -t app Down Down; fi
}

open_day_sheet "$work/set"
goto_slot 19
T send-keys -t app -l 'Dentist'
T send-keys -t app Down
T send-keys -t app -l 'Dentist'
goto_slot 33
T send-keys -t app -l 'Tea'
T send-keys -t app F5
T send-keys -t app -l 'Buy a tree'
T send-keys -t app F10
wait_for "screen | grep -q 'Buy a tree'" || fail "the remark is not shown"
sync_days
if [ "$status" != 0 ] || ! grep -q 'the calendar has the file set open' "$work/sync.out"; then
  fail "sync while the calendar is open: status $status, $(cat "$work/sync.err")"
fi
leave_day C-j

# --- days to the server and to khal ----------------------------------------
sync_days
[ "$status" = 0 ] || fail "first sync: status $status: $(cat "$work/sync.err")"
[ "$(ls "$work/vdir" | wc -l)" = 3 ] || fail "not 3 files in the vdir: $(ls "$work/vdir")"
vds sync
want="Buy a tree $day
Dentist ${day}T090000
Tea ${day}T160000"
[ "$(on_server)" = "$want" ] || fail "on the server: $(on_server)"
khal -c "$work/khal.conf" list --format '{start-time}-{end-time} {title}' "$today" 1d \
  > "$work/khal.out" 2>&1
if ! grep -qx '09:00-10:00 Dentist' "$work/khal.out" ||
  ! grep -qx '16:00-16:30 Tea' "$work/khal.out" || ! grep -q 'Buy a tree' "$work/khal.out"; then
  fail "khal list shows: $(cat "$work/khal.out")"
fi

# --- an event from the phone: made, edited, deleted ------------------------
put_event phone-1 "${day}T140000" "${day}T150000" 'Call mum'
vds sync
sync_days
[ "$status" = 0 ] || fail "sync of a new event: status $status: $(cat "$work/sync.err")"
open_day_sheet "$work/set"
[ "$(screen | grep -o 'Call mum' | wc -l)" = 2 ] ||
  fail "the day sheet does not show Call mum at 2:00PM and 2:30PM"
leave_day C-q

put_event phone-1 "${day}T140000" "${day}T143000" 'Call dad'
vds sync
sync_days
if [ "$(line_at 29)" != 'Call dad' ] || [ -n "$(line_at 30)" ]; then
  fail "the edit did not arrive: 14:00 '$(line_at 29)', 14:30 '$(line_at 30)'"
fi
grep -q 'UID:phone-1' "$work/vdir/phone-1.ics" || fail "the phone's file lost its UID"

case $(dav -o /dev/null -w '%{http_code}' -X DELETE "${url}phone-1.ics") in
  200 | 204) ;;
  *) fail "DELETE on the server failed" ;;
esac
vds sync
sync_days
[ -z "$(line_at 29)" ] || fail "14:00 still holds '$(line_at 29)' after the delete"

# --- a conflict: Tea became Coffee on the server and Gin here ---------------
tea=$(basename "$(grep -l 'SUMMARY:Tea' "$work/vdir"/*.ics)" .ics)
tea_href=$(href_of Tea)
[ -n "$tea_href" ] || fail "Tea is not on the server: $(on_server)"
put_event "$tea" "${day}T160000" "${day}T163000" 'Coffee' "$tea_href"
vds sync
grep -q 'SUMMARY:Coffee' "$work/vdir/$tea.ics" || fail "vdirsyncer did not bring Coffee"
open_day_sheet "$work/set"
goto_slot 33
T send-keys -t app -l 'Gin'
leave_day C-j
sync_days
if [ "$status" != 1 ] || ! grep -q 'conflict' "$work/sync.err"; then
  fail "the conflict is not reported: status $status: $(cat "$work/sync.err")"
fi
[ "$(line_at 33)" = 'Gin' ] || fail "16:00 holds '$(line_at 33)', not Gin"
line_at 0 | grep -qF '[sync conflict 16:00] Coffee' || fail "the remark lost Coffee: $(line_at 0)"
vds sync
on_server | grep -qx "Gin ${day}T160000" || fail "Gin is not on the server: $(on_server)"
on_server | grep -q "Coffee" || fail "Coffee is lost on the server: $(on_server)"

# --- a sync killed half way, and run again ---------------------------------
"$python" - "$work/many.json" << 'PY'
import datetime, json, sys
start = datetime.date(2040, 1, 1)
days = [{"date": (start + datetime.timedelta(n)).isoformat(),
         "lines": ["Day %d" % n] + [""] * 47, "remark": ""} for n in range(300)]
json.dump(days, open(sys.argv[1], "w"))
PY
"$qf" -C "$work/set" import "$work/many.json" > /dev/null || fail "the days to sync did not import"
# Killed once the first of its new files are in the vdir, before the last.
"$qf" -C "$work/set" sync "$work/vdir" > /dev/null 2>&1 &
pid=$!
wait_for "[ \$(ls -a '$work/vdir' | wc -l) -gt 10 ]"
kill -9 "$pid" 2> /dev/null
wait "$pid" 2> /dev/null
# The 300 days, the remark, Dentist, and Coffee and Gin (the conflict kept
# both ways).
[ "$(ls "$work/vdir" | wc -l)" -lt 304 ] || echo "note: the sync ended before it was killed"
sync_days
[ "$status" = 0 ] || fail "the sync after the kill: status $status: $(cat "$work/sync.err")"
sync_days
grep -q ': 0 days saved, 0 files written, 0 removed, 0 read, 0 conflicts' "$work/sync.out" ||
  fail "a sync after the finishing one still has work: $(cat "$work/sync.out")"
files=$(ls "$work/vdir" | wc -l)
[ "$files" = 304 ] || fail "$files files in the vdir, not 304"
if ls -a "$work/vdir" | grep -q '^\.quendaro-new'; then fail "a temporary file was left"; fi
vds sync
[ "$(on_server | wc -l)" = 304 ] || fail "$(on_server | wc -l) events on the server, not 304"
echo "PASS"
