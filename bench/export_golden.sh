#!/bin/sh
# The exports of two builds compared byte for byte on the same large sets:
# the light set of day_set_maker (two lines a day, a remark on every
# seventh), the dense one of files_scale_set (ten spans a day, a remark on
# four days in five) and a copy of the light set with two damaged slots
# (output, messages and exit status compared). Run before an export path is
# replaced, with OLD the quendaro-files of the build before the change.
#
#   OLD=/tmp/earlier/build/quendaro-files sh bench/export_golden.sh BUILD_DIR
set -eu

BUILD=$(cd "$1" && pwd)
NEW=$BUILD/quendaro-files
OLD=${OLD:?OLD names the earlier quendaro-files}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quendaro-golden-XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
mkdir "$WORK/light" "$WORK/dense"
"$BUILD/bench/day_set_maker" "$WORK/light" > /dev/null
"$BUILD/bench/files_scale_set" "$WORK/dense" > /dev/null
cp -r "$WORK/light" "$WORK/damaged"
# A counter of slot 1 and a line of a later slot overwritten.
printf '\011' | dd of="$WORK/damaged/QUENDARO.DAT" bs=1 seek=1090 conv=notrunc 2> /dev/null
printf 'XX' | dd of="$WORK/damaged/QUENDARO.DAT" bs=1 seek=4110275 conv=notrunc 2> /dev/null

differ=0
for set in light dense damaged; do
  for format in ics csv json days-csv days-json; do
    for to in file pipe; do
      for build in OLD NEW; do
        eval "qf=\$$build"
        status=0
        if [ "$to" = file ]; then
          "$qf" -C "$WORK/$set" export --format "$format" -o "$WORK/$build.out" \
            2> "$WORK/$build.err" || status=$?
        else
          "$qf" -C "$WORK/$set" export --format "$format" 2> "$WORK/$build.err" \
            | cat > "$WORK/$build.out" || status=$?
        fi
        echo "$status" >> "$WORK/$build.err"
      done
      if cmp -s "$WORK/OLD.out" "$WORK/NEW.out" && cmp -s "$WORK/OLD.err" "$WORK/NEW.err"; then
        echo "same       $set $format to a $to ($(wc -c < "$WORK/NEW.out") bytes)"
      else
        echo "DIFFERENT  $set $format to a $to"
        differ=1
      fi
    done
  done
done
exit $differ
