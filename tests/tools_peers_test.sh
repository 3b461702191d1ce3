#!/bin/sh
# Real peers of quendaro-files: an iCalendar export of this program goes into
# calcurse (calcurse -i) and khal (khal import), and the events must land on
# the right days and half hours there; calcurse's own export, and an event
# that khal makes, must come back into an empty file set as the same days.
# The exports of two sets go into one khal calendar without losing an event.
#
#   tools_peers_test.sh PATH/TO/quendaro-files
#
# A peer that is not installed is skipped with a message; when neither is,
# the test reports itself skipped (status 77). Install them with
#   apt-get install calcurse khal
set -eu

QF=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
. "$(dirname "$0")/khal_common.sh"
# shellcheck source=tests/script_common.sh
. "$(dirname "$0")/script_common.sh"
start_script_test peers
# Floating times must stay where they are whatever the zone.
TZ=Europe/Berlin
export TZ
ran=0

# Two days: lines at the first and last half hours, text that iCalendar must
# escape, a character beyond ASCII, a remark long enough to be folded, and
# the last day the calendar knows with one appointment over three half hours.
cat > days.json <<'EOF'
[
  {"date": "1990-01-01",
   "lines": ["Midnight tea", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
             "Caf\u00e9; a, b \\ c", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
             "", "", "", "", "", "", "", "", "", "", "", "Last call"],
   "remark": "A long remark that runs past the seventy-five octets of one iCalendar line, so that it is folded; with commas, semicolons; and a backslash \\ too."},
  {"date": "2099-12-31",
   "lines": ["", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
             "", "", "Noon", "Noon", "Noon"],
   "remark": ""}
]
EOF
REMARK='A long remark that runs past the seventy-five octets of one iCalendar line, so that it is folded; with commas, semicolons; and a backslash \ too.'
mkdir set
"$QF" -C set import days.json > /dev/null
"$QF" -C set export -o days.ics

if command -v calcurse > /dev/null 2>&1; then
  ran=$((ran + 1))
  mkdir calcurse
  if ! calcurse -D calcurse -i days.ics > calcurse-import.txt 2>&1; then
    fail "calcurse -i failed: $(cat calcurse-import.txt)"
  fi
  grep -q "4 apps / 1 event / 0 todos / 0 skipped" calcurse-import.txt ||
    fail "calcurse did not take every event: $(cat calcurse-import.txt)"
  cat > calcurse-want.txt <<EOF
01/01/1990 @ 00:00 -> 01/01/1990 @ 00:30|Midnight tea
01/01/1990 @ 09:30 -> 01/01/1990 @ 10:00|Café; a, b \\ c
01/01/1990 @ 23:30 -> 01/02/1990 @ 00:00|Last call
12/31/2099 @ 12:00 -> 12/31/2099 @ 13:30|Noon
EOF
  grep '|' calcurse/apts | sort > calcurse-apts.txt
  sort calcurse-want.txt | diff -u - calcurse-apts.txt || fail "calcurse's appointments differ"
  grep -qF "01/01/1990 [1] >" calcurse/apts || fail "calcurse has no all-day event on 1990-01-01"
  grep -qF "$REMARK" calcurse/apts || fail "calcurse's all-day event does not carry the remark"

  # calcurse's own export comes back as the same days.
  calcurse -D calcurse -x > calcurse.ics
  mkdir back
  "$QF" -C back import calcurse.ics > back-import.txt 2>&1 ||
    fail "calcurse's export did not import: $(cat back-import.txt)"
  "$QF" -C set export --format days-json > want.json
  "$QF" -C back export --format days-json > back.json
  diff -u want.json back.json || fail "calcurse's export came back as other days"
else
  echo "SKIP: calcurse is not installed (apt-get install calcurse); its checks are left out"
fi

if command -v khal > /dev/null 2>&1; then
  ran=$((ran + 1))
  khal_setup "$WORK" Europe/Berlin
  if ! khal_run import --batch -a quendaro days.ics > khal-import.txt 2>&1; then
    fail "khal import failed: $(cat khal-import.txt)"
  fi
  [ ! -s khal-import.txt ] || fail "khal import complained: $(cat khal-import.txt)"
  {
    khal_run list --format "{start} | {end} | {title}" --day-format "" 1990-01-01 1d
    khal_run list --format "{start} | {end} | {title}" --day-format "" 2099-12-31 1d
  } | grep -v '^$' > khal-list.txt
  cat > khal-want.txt <<EOF
1990-01-01 | 1990-01-01 | $REMARK
1990-01-01 00:00 | 1990-01-01 00:30 | Midnight tea
1990-01-01 09:30 | 1990-01-01 10:00 | Café; a, b \\ c
1990-01-01 23:30 | 1990-01-02 00:00 | Last call
2099-12-31 12:00 | 2099-12-31 13:30 | Noon
EOF
  diff -u khal-want.txt khal-list.txt || fail "khal's events differ"

  # A second set with appointments at the same half hours as the first set,
  # one of the same text and one of another: khal keeps every one of them.
  cat > other.json <<'EOF'
[{"date": "1990-01-01", "lines": ["Midnight tea", "", "", "", "", "", "", "", "", "", "", "", "", "",
                                  "", "", "", "", "", "Other set"]}]
EOF
  mkdir other
  "$QF" -C other import other.json > /dev/null
  "$QF" -C other export -o other.ics
  if ! khal_run import --batch -a quendaro other.ics > khal-other.txt 2>&1; then
    fail "khal import of the second set failed: $(cat khal-other.txt)"
  fi
  khal_run list --format "{start-time}|{title}" --day-format "" 1990-01-01 1d | grep -v '^$' |
    sort > khal-both.txt
  {
    echo "00:00|Midnight tea"
    echo "00:00|Midnight tea"
    echo "09:30|Café; a, b \\ c"
    echo "09:30|Other set"
    echo "23:30|Last call"
    echo "|$REMARK"
  } | sort > khal-both-want.txt
  diff -u khal-both-want.txt khal-both.txt || fail "khal lost an event of the two sets"

  # An event that khal makes, in its own time zone, comes into an empty set.
  khal_run new -a quendaro 2030-01-02 10:00 11:30 "Made in khal" > khal-new.txt 2>&1 ||
    fail "khal new failed: $(cat khal-new.txt)"
  made=$(grep -l "Made in khal" khal/calendar/*.ics | head -n 1)
  mkdir from-khal
  if [ -z "$made" ]; then
    fail "khal did not store its new event"
  elif ! "$QF" -C from-khal import "$made" > from-khal.txt 2>&1; then
    fail "khal's event did not import: $(cat from-khal.txt)"
  else
    grep -qx 'add 2030-01-02: 10:00-11:30 "Made in khal"' from-khal.txt ||
      fail "khal's event came in as: $(cat from-khal.txt)"
  fi
else
  echo "SKIP: khal is not installed (apt-get install khal); its checks are left out"
fi

if [ "$ran" -eq 0 ]; then
  echo "SKIP: neither calcurse nor khal is installed"
  exit 77
fi
end_script_test "peers agree: $ran of 2 run"
