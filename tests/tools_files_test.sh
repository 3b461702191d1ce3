#!/bin/sh
# quendaro-files through the real binary, as a shell user meets it: results
# into files, pipes, FIFOs and /dev/stdout; the operating system's words for
# what failed; and file sets that hold hostile things in place of their
# files (FIFOs, symbolic links to files elsewhere, sparse files that claim
# 2^31 slots or blocks), which check and repair must report without a hang,
# without following the link and within a fixed amount of memory.
#
#   tools_files_test.sh PATH/TO/quendaro-files
set -eu

QF=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
# shellcheck source=tests/script_common.sh
. "$(dirname "$0")/script_common.sh"
start_script_test files

# Runs the program with at most 80 MiB of address space and 20 seconds: the
# program and its libraries map about 48 MiB before it reads a byte (libical
# brings ICU's 30 MiB data table, mapped and never read), which leaves 32 MiB
# for the work itself. The sanitizer build sets QUENDARO_FILES_NO_MEMORY_LIMIT:
# its shadow memory alone is larger.
bounded() {
  if [ -n "${QUENDARO_FILES_NO_MEMORY_LIMIT:-}" ]; then
    timeout 20 "$QF" "$@"
  else
    (ulimit -v 81920 && exec timeout 20 "$QF" "$@")
  fi
}

# expect STATUS TEXT FILE: the last run's status and a piece of its messages.
expect() {
  [ "$status" -eq "$1" ] || fail "$name: status $status, not $1: $(cat "$3")"
  grep -qF -- "$2" "$3" || fail "$name: no '$2' in: $(cat "$3")"
}

# runs STATUS TEXT ARGS...: the bounded program with ARGS ends with STATUS
# and says TEXT (on either output).
runs() {
  want=$1
  text=$2
  shift 2
  status=0
  bounded "$@" > out.txt 2>&1 || status=$?
  expect "$want" "$text" out.txt
}

cat > days.json <<'EOF'
[
  {"date": "1990-01-01", "lines": ["Midnight tea", "", "Early"],
   "remark": "FOREIGN-LOOKING REMARK TEXT"},
  {"date": "1990-01-02", "lines": ["", "Second day"], "remark": "Another remark"}
]
EOF
mkdir set
"$QF" -C set import days.json > /dev/null

# ---- Where results go ---------------------------------------------------------
"$QF" -C set export -o file.ics
"$QF" -C set export | cat > pipe.ics
"$QF" -C set export -o /dev/stdout | cat > devstdout.ics
"$QF" -C set export -o - > dash.ics
mkfifo fifo
cat fifo > fifo.ics &
reader=$!
"$QF" -C set export -o fifo
wait "$reader"
for copy in pipe.ics devstdout.ics dash.ics fifo.ics; do
  cmp -s file.ics "$copy" || fail "export into $copy differs from export into a file"
done
grep -q "SUMMARY:Second day" file.ics || fail "the export lacks its events"
# A file written again is replaced whole; no temporary name is left behind.
"$QF" -C set export --format csv -o file.ics
head -n 1 file.ics | grep -q "^date,start,end,kind,text,uid" || fail "the file was not replaced"
[ "$(ls | grep -c 'file.ics')" -eq 1 ] || fail "a temporary file was left: $(ls)"

# ---- The operating system's words ---------------------------------------------
name="missing directory"
status=0
"$QF" -C nowhere check 2> err.txt || status=$?
expect 2 "quendaro-files: $WORK/nowhere: No such file or directory" err.txt
name="output in a missing directory"
status=0
"$QF" -C set export -o nowhere/x.ics 2> err.txt || status=$?
expect 2 "quendaro-files: $WORK/nowhere/x.ics: No such file or directory" err.txt
name="output onto the set's own file"
status=0
"$QF" -C set export -o set/QUENDARO.DAT 2> err.txt || status=$?
expect 2 "QUENDARO.DAT is a file of the set itself" err.txt
name="-CDIR"
status=0
"$QF" -Cset check > out.txt 2>&1 || status=$?
expect 0 "sound: 2 days" out.txt

# ---- Hostile sets ---------------------------------------------------------------
# fresh NAME: a copy of the sound set in NAME.
fresh() {
  rm -rf "$1"
  cp -r set "$1"
}

# fifo NAME PART: a copy of the sound set in NAME whose QUENDARO.PART is a FIFO.
fifo() {
  fresh "$1"
  rm "$1/QUENDARO.$2"
  mkfifo "$1/QUENDARO.$2"
}

name="FIFO for the memo file"
fifo fifo-memo MEM
runs 1 "QUENDARO.MEM: the name holds a FIFO, not a file" -C fifo-memo check
runs 0 "repaired: 2 days" -C fifo-memo repair
[ -p fifo-memo/QUENDARO.MEM.bak ] || fail "$name: the FIFO was not kept as QUENDARO.MEM.bak"
runs 0 "sound: 2 days" -C fifo-memo check

name="FIFO for the data file"
fifo fifo-data DAT
runs 1 "QUENDARO.DAT: the name holds a FIFO" -C fifo-data check
runs 2 "QUENDARO.DAT is a FIFO, not a file; there is nothing to repair from" -C fifo-data repair
runs 2 "QUENDARO.DAT is a FIFO, not a file" -C fifo-data export

# A link to a file elsewhere is never read nor written through, and repair
# takes none of its bytes.
for part in MEM K01 DAT; do
  name="symbolic link for QUENDARO.$part"
  fresh "link-$part"
  mv "link-$part/QUENDARO.$part" "foreign.$part"
  ln -s "../foreign.$part" "link-$part/QUENDARO.$part"
  before=$(cksum < "foreign.$part")
  runs 1 "QUENDARO.$part: the name holds a symbolic link, not a file" -C "link-$part" check
  if [ "$part" = DAT ]; then
    runs 2 "is a symbolic link, not a file; there is nothing to repair from" -C "link-$part" repair
  else
    runs 0 "repaired:" -C "link-$part" repair
    [ -L "link-$part/QUENDARO.$part.bak" ] || fail "$name: the link was not kept as *.bak"
    [ ! -L "link-$part/QUENDARO.$part" ] || fail "$name: the link is still in place"
    if [ "$part" = MEM ] && grep -q "FOREIGN-LOOKING" "link-$part/QUENDARO.MEM"; then
      fail "$name: repair salvaged the linked file's bytes"
    fi
  fi
  [ "$(cksum < "foreign.$part")" = "$before" ] || fail "$name: the linked file changed"
done

# Sparse files that claim 2^31 slots or blocks: reported within bounds.
name="data file of 2^31 slots"
fresh sparse-data
printf '\000\000\000\200' | dd of=sparse-data/QUENDARO.DAT bs=1 seek=5 conv=notrunc 2> /dev/null
truncate -s $((265 + 2147483648 * 827)) sparse-data/QUENDARO.DAT
runs 1 "slots, more than the 109208 days 1801-2099 that a set can hold" -C sparse-data check
# import checks the set as check does, a piece at a time, and refuses it.
runs 2 "the file set has 3 problems" -C sparse-data import days.json
runs 0 "repaired: 2 days" -C sparse-data repair

name="memo file of 2^31 blocks"
fresh sparse-memo
truncate -s $((6 + 2147483648 * 256)) sparse-memo/QUENDARO.MEM
runs 1 "more than the remarks of every day 1801-2099 can need" -C sparse-memo check
runs 0 "repaired: 2 days" -C sparse-memo repair
[ "$(stat -c %s sparse-memo/QUENDARO.MEM)" -lt 1048576 ] || fail "$name: the memo file was not rewritten"

name="key file of 2^31 blocks"
fresh sparse-key
truncate -s $((2147483648 * 512)) sparse-key/QUENDARO.K01
runs 1 "more than a key of every day 1801-2099 can need" -C sparse-key check
runs 0 "repaired: 2 days" -C sparse-key repair
[ "$(stat -c %s sparse-key/QUENDARO.K01)" -eq 1024 ] || fail "$name: the key was not rebuilt"

# import into a set of 20,160 days (16 MB of records, 5 MB of remarks) reads
# only the days its input touches, within the same bound, in a dry run and
# in a real one.
name="import of a few events into a large set"
awk 'BEGIN {
  printf "["
  n = 0
  for (y = 1900; y < 1960; y++) for (m = 1; m <= 12; m++) for (d = 1; d <= 28; d++) {
    printf "%s{\"date\": \"%d-%02d-%02d\", \"lines\": [\"\", \"\", \"Early %d\", \"\", \"Tea\"],", \
      (n++ ? ",\n" : ""), y, m, d, n
    printf " \"remark\": \"Day %d of the large set\"}", n
  }
  print "]"
}' > large.json
mkdir large
"$QF" -C large import large.json > /dev/null
cat > few.json <<'EOF'
[
  {"date": "1930-06-15", "lines": ["", "", "", "", "", "", "", "", "", "", "", "", "Lunch"]},
  {"date": "2030-01-05", "lines": ["", "", "Haircut"], "remark": "A day of the future"}
]
EOF
runs 0 "dry run: 1 days would be added, 1 rewritten" -C large import --dry-run few.json
runs 0 "1 days added, 1 rewritten" -C large import few.json
"$QF" -C large export --format days-csv --from 1930-06-15 --to 1930-06-15 > lunch.csv
grep -q "Lunch" lunch.csv && grep -q "Early" lunch.csv || fail "$name: the day lost a line: $(cat lunch.csv)"
runs 0 "sound: 20161 days" -C large check

# An iCalendar file larger than any buffer of the import (35 MB, ten events
# a day from 1801 on) is read a piece at a time: its peak resident memory
# stays under 32 MiB, as it would for a file of any size. (Not under the
# sanitizers, whose shadow memory alone is larger; GNU time tells the peak.)
name="import of a large iCalendar file in bounded memory"
if [ -z "${QUENDARO_FILES_NO_MEMORY_LIMIT:-}" ]; then
  awk 'BEGIN {
    printf "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
    split("31 28 31 30 31 30 31 31 30 31 30 31", length_of)
    size = 0
    for (y = 1801; size < 35000000; y++) for (m = 1; m <= 12; m++) {
      last = length_of[m] + (m == 2 && y % 4 == 0 && (y % 100 != 0 || y % 400 == 0))
      for (d = 1; d <= last; d++) for (k = 0; k < 10; k++) {
        e = sprintf("BEGIN:VEVENT\r\nUID:big-%04d%02d%02d-%d@example.org\r\n" \
                    "DTSTART:%04d%02d%02dT%02d0000\r\nDTEND:%04d%02d%02dT%02d0000\r\n" \
                    "SUMMARY:Ev %d %04d%02d%02d\r\nEND:VEVENT\r\n", \
                    y, m, d, k, y, m, d, 8 + k, y, m, d, 9 + k, k, y, m, d)
        printf "%s", e
        size += length(e)
      }
    }
    printf "END:VCALENDAR\r\n"
  }' > large.ics
  mkdir large-ics
  status=0
  /usr/bin/time -f "%M" -o peak.txt "$QF" -C large-ics import large.ics > out.txt 2>&1 || status=$?
  expect 0 "days added, 0 rewritten; nothing left out" out.txt
  peak=$(tail -n 1 peak.txt)
  [ "$peak" -le 32768 ] || fail "$name: peak resident memory $peak KiB, more than 32 MiB"
  runs 0 "sound:" -C large-ics check
fi

# An iCalendar file of one line without end (80 MB), and one whose event
# goes on for 10 MB: each refused with its line, in bounded memory.
name="import of hostile iCalendar files"
mkdir hostile-ics
head -c 80000000 /dev/zero | tr '\0' A > one-line.ics
runs 2 "one-line.ics:1: error: the content line is longer than 1048576 octets" \
  -C hostile-ics import one-line.ics
awk 'BEGIN {
  printf "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20000101T100000\r\n"
  for (i = 0; i < 10000; i++) {
    printf "X-JUNK:"
    for (k = 0; k < 100; k++) printf "jjjjjjjjjj"
    printf "\r\n"
  }
  printf "END:VEVENT\r\nEND:VCALENDAR\r\n"
}' > huge-event.ics
runs 2 "huge-event.ics:2: error: BEGIN:VEVENT starts a component larger than 8 MiB" \
  -C hostile-ics import huge-event.ics

end_script_test "all well"
