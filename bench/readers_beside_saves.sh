#!/usr/bin/env bash
# Readers beside a writer, by hand: a loop of `quendaro-files import` runs
# saves one day again and again (two iCalendar files in turn, each rewriting
# it; with "all", an add to the day and a repair after each pair), while
# READERS runs of `quendaro-files agenda` (with "all": agenda, search, check
# and export in turn) read the set one after another. Counts the readers that failed (any exit status but 0) and says
# what they met; a reader must wait for a save under way, never report it
# as cut off.
#
#   bench/readers_beside_saves.sh QUENDARO-FILES [READERS [all]]
set -u
files_program=$(realpath "$1")
readers=${2:-10000}
# "all": import, add and repair write in turn; "import" (the default): import alone.
writers=${3:-import}
work=$(mktemp -d)
trap 'kill "$writer" 2> /dev/null; rm -rf "$work"' EXIT
mkdir "$work/set"
for k in a b; do
  cat > "$work/$k.ics" << ICS
BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//quendaro//bench//EN
BEGIN:VEVENT
UID:loop-$k@bench
DTSTAMP:20270101T000000Z
DTSTART:20270105T090000
DTEND:20270105T100000
SUMMARY:MEETING $k
END:VEVENT
END:VCALENDAR
ICS
done
"$files_program" -C "$work/set" import "$work/a.ics" > /dev/null || exit 1

(
  saves=0 refused=0
  while [ ! -e "$work/stop" ]; do
    for k in a b; do
      if "$files_program" -C "$work/set" import --replace "$work/$k.ics" > /dev/null 2>&1; then
        saves=$((saves + 1))
      else
        refused=$((refused + 1))
      fi
    done
    if [ "$writers" = all ]; then
      # add and repair beside it, each a writer of its own (repair takes the
      # lock and reads the whole set; it writes nothing on a sound set).
      n=$((saves + refused))
      if "$files_program" -C "$work/set" add --replace 2027-01-05 12:00 "ADD $n" > /dev/null 2>&1; then
        saves=$((saves + 1))
      else
        refused=$((refused + 1))
      fi
      "$files_program" -C "$work/set" repair > /dev/null 2>&1 || refused=$((refused + 1))
    fi
  done
  echo "$saves $refused" > "$work/writer"
) &
writer=$!

# With "all" the readers take turns too: agenda, search, check and export.
reader_commands=("agenda 2027-01-05")
[ "$writers" = all ] &&
  reader_commands=("agenda 2027-01-05" "search MEETING" "check" "export --format csv")
failed=0
for ((i = 0; i < readers; i++)); do
  # shellcheck disable=SC2086
  read -ra reader <<< "${reader_commands[i % ${#reader_commands[@]}]}"
  if ! "$files_program" -C "$work/set" "${reader[@]}" > "$work/out" 2> "$work/err"; then
    failed=$((failed + 1))
    [ "$failed" -le 3 ] && echo "reader $i (${reader[0]}): $(cat "$work/err")"
  elif [ "${reader[0]}" = check ]; then
    grep -q '^sound' "$work/out" || { failed=$((failed + 1)); echo "reader $i: check: $(cat "$work/out")"; }
  elif ! grep -q 'MEETING' "$work/out"; then
    failed=$((failed + 1))
    [ "$failed" -le 3 ] && echo "reader $i: $(cat "$work/err")"
  elif ! grep -q 'MEETING' "$work/out"; then
    failed=$((failed + 1))
    [ "$failed" -le 3 ] && echo "reader $i: no meeting shown"
  fi
done
touch "$work/stop"
wait "$writer"
read -r saves refused < "$work/writer"
echo "readers: $readers, failed: $failed; writer runs saved: $saves, refused: $refused"
