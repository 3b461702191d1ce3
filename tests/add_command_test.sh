#!/bin/sh
# quendaro-files add through the real binary: a table of command lines with
# the exit status and a piece of what each says, then the days they leave
# (read back by agenda), a sound set, and two adds at once on one day that
# never lose a line: each either saves on top of the other's save or is
# refused with the holder named, even when both make the set.
#
#   add_command_test.sh PATH/TO/quendaro-files
set -eu

QF=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
# shellcheck source=tests/script_common.sh
. "$(dirname "$0")/script_common.sh"
start_script_test add

# row STATUS TEXT ARGS...: quendaro-files -C set ARGS ends with STATUS and
# says TEXT on one of its outputs (an empty TEXT: says anything).
row() {
  want=$1
  text=$2
  shift 2
  status=0
  "$QF" -C set "$@" > out.txt 2>&1 || status=$?
  [ "$status" -eq "$want" ] || fail "add $*: status $status, not $want: $(cat out.txt)"
  grep -qF -- "$text" out.txt || fail "add $*: no '$text' in: $(cat out.txt)"
}

mkdir set
today=$(date +%Y-%m-%d)
tomorrow=$(date -d tomorrow +%Y-%m-%d)
# A set made by add itself: the first add creates it.
row 0 'add 2027-03-01: 09:00 "Dentist"'                add 2027-03-01 09:00 Dentist
row 0 'rewrite 2027-03-01: 13:00-17:00 "Course"'       add 2027-03-01 13:00-17:00 Course
row 0 'rewrite 2027-03-01: 23:30 "Late call"'          add 2027-03-01 23:30-24:00 Late call
row 0 'rewrite 2027-03-01: remark "Ann'"'"'s birthday"' add 2027-03-01 --remark "Ann's birthday"
row 0 'remark "Cake"'                                  add --remark 2027-03-01 Cake
row 0 'holds "Dentist" already'                        add 2027-03-01 09:00 Dentist
row 0 'holds "Cake" already'                           add 2027-03-01 --remark Cake
# A taken half hour is refused, and nothing changes, unless --replace.
row 1 '2027-03-01 09:00 holds "Dentist"'               add 2027-03-01 08:30-09:30 Gym
row 1 'nothing added (--replace writes over it)'       add 2027-03-01 16:30 Tea
row 0 '09:00 "Gym" (was "Dentist")'                    add --replace 2027-03-01 09:00 Gym
# Texts too long for a line are cut with import's report; characters the
# code page lacks become '?', reported.
row 0 'is cut to 17 characters: "Quarterly review "' add 2027-03-02 10:00 Quarterly review meeting
row 0 "lacks (€) became '?'"                            add 2027-03-02 11:00 "Pay 5 €"
row 0 '12:00 "Café Müller"'                             add 2027-03-02 12:00 "Café Müller"
row 0 '"-5 degrees"'                                    add 2027-03-02 07:00 -- -5 degrees
# The dates of every command.
row 0 "add $tomorrow: 08:00 \"Tomorrow\""               add tomorrow 08:00 Tomorrow
row 0 "add $today: 08:00 \"Today\""                     add +0 08:00 Today
row 0 "rewrite $tomorrow: 09:00 \"Again\""              add +1 09:00 Again
# Usage and date errors: status 2, nothing written.
row 2 'one day, not the month'                          add 2027-03 09:00 Month
row 2 "'2027-02-30' is no date"                         add 2027-02-30 09:00 Never
row 2 "'1800-12-31' is no date"                         add 1800-12-31 09:00 Never
row 2 "'2100-01-01' is no date"                         add 2100-01-01 09:00 Never
row 2 'does not start and end on one'                   add 2027-03-01 09:10 Odd
row 2 'ends before it starts'                           add 2027-03-01 10:00-09:00 Back
row 2 'add needs the TEXT to write'                     add 2027-03-01 10:00 ""
row 2 'add needs a DATE, a TIME[-TIME] and the TEXT'    add 2027-03-01 10:00
row 2 '--keep is an option of import only'              add --keep 2027-03-01 10:00 x

# export reads its dates the same way.
row 0 '2027-03-02,12:00,12:30,line,Café Müller' export --format csv --from 2027-03 --to 2027-03
row 2 "'2027-02-30' is no date"                         export --from 2027-02-30
row 2 'lies before the first day'                       export --from 2027-03 --to 2027-02
"$QF" -C set export --format csv --from 2027-03-02 --to +0 > export.txt 2>&1 || true
grep -q '2027-03-01' export.txt && fail "export --from 2027-03-02 holds 2027-03-01"
"$QF" -C set agenda 2027-03-01 --days 2 --format '{date} {start} {end} {text}' > days.txt
cat > want.txt <<'EOF2'
2027-03-01 09:00 09:30 Gym
2027-03-01 13:00 17:00 Course
2027-03-01 23:30 24:00 Late call
2027-03-01   Ann's birthday Cake
2027-03-02 07:00 07:30 -5 degrees
2027-03-02 10:00 10:30 Quarterly review
2027-03-02 11:00 11:30 Pay 5 ?
2027-03-02 12:00 12:30 Café Müller
EOF2
diff -u want.txt days.txt || fail "the days differ from what add was told"
"$QF" -C set check > check.txt 2>&1 || fail "the set is not sound after add: $(cat check.txt)"

# A set that is damaged is refused before anything is written.
mkdir broken
"$QF" -C broken add 2027-01-01 09:00 First > /dev/null
printf 'XXXX' | dd of=broken/QUENDARO.DAT bs=1 seek=0 conv=notrunc 2> /dev/null
cp broken/QUENDARO.DAT before.dat
status=0
"$QF" -C broken add 2027-01-02 09:00 Second > out.txt 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "add on a damaged set: status $status: $(cat out.txt)"
cmp -s before.dat broken/QUENDARO.DAT || fail "add wrote into a damaged set"

# Two adds at once on one day, many times, the first round into an empty
# folder (both make the set): every one that reports success is in the day
# afterwards, and one that is refused (status 3) names the holder (or, when
# the holder has gone before it could be asked, says it generally).
mkdir race
round=0
while [ "$round" -lt 20 ]; do
  "$QF" -C race add 2030-01-01 08:00 "A$round" --replace > a.txt 2>&1 &
  a=$!
  "$QF" -C race add 2030-01-01 --remark "B$round" > b.txt 2>&1 &
  b=$!
  sa=0
  wait "$a" || sa=$?
  sb=0
  wait "$b" || sb=$?
  for side in a b; do
    eval "s=\$s$side"
    if [ "$s" -ne 0 ] && { [ "$s" -ne 3 ] ||
      ! grep -qe 'quendaro-files (process [0-9]*) has this set open for writing; close it and run again' \
        -e '^quendaro-files: the calendar (or another quendaro-files) has this set open for writing' \
        "$side.txt"; }; then
      fail "round $round, add $side: status $s: $(cat "$side.txt")"
    fi
  done
  "$QF" -C race agenda 2030-01-01 --format '{kind} {text}' > race.txt
  if [ "$sa" -eq 0 ] && ! grep -q "^line A$round\$" race.txt; then
    fail "round $round: the line A$round is lost: $(cat race.txt)"
  fi
  if [ "$sb" -eq 0 ] && ! grep -q "^remark .*B$round" race.txt; then
    fail "round $round: the remark B$round is lost: $(cat race.txt)"
  fi
  round=$((round + 1))
done
"$QF" -C race check > /dev/null 2>&1 || fail "the set of the race is not sound"

end_script_test
