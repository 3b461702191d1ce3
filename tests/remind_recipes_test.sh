#!/usr/bin/env bash
# The reminder recipes of README.md, run as they are written there: the cron
# line, and the command of the systemd service, each with a notify-send that
# takes notes, at a local time of 07:50 (the time zone is chosen to make it
# so), when the window of the next 15 minutes holds the remark's 08:00 and a
# line at 08:00. Both units pass `systemd-analyze verify` when it is there.
#
#   remind_recipes_test.sh README.md PATH/TO/quendaro-files
set -u
readme=$1
qf_dir=$(cd "$(dirname "$2")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quendaro-recipes-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The indented block of README after the line that ends with MARKER.
block_after() {
  awk -v marker="$1" '
    found && /^[^ ]/ && NF { exit }
    found && /^    / { printf "%s", blank; blank = ""; print substr($0, 5); started = 1; next }
    found && !NF && started { blank = blank "\n" }
    index($0, marker) { found = 1 }' "$readme"
}
cron_line=$(grep '^    \*/15 \* \* \* \* .*remind' "$readme" | sed 's/^    //')
[ -n "$cron_line" ] || fail "no cron line in $readme"
block_after 'quendaro-remind.service`:' > "$work/quendaro-remind.service"
block_after 'quendaro-remind.timer`:' > "$work/quendaro-remind.timer"
grep -q '^ExecStart=' "$work/quendaro-remind.service" || fail "no service in $readme"
grep -q '^OnCalendar=' "$work/quendaro-remind.timer" || fail "no timer in $readme"

# 07:50 local time now: a zone east of UTC by what lies from now to 07:50.
now=$(date -u +%s)
offset=$(( ((7 * 3600 + 50 * 60) - now % 86400 + 2 * 86400) % 86400 ))
export TZ=$(printf 'QQQ-%02d:%02d:%02d' $((offset / 3600)) $((offset % 3600 / 60)) $((offset % 60)))
case $(date +%H:%M) in 07:50 | 07:51) ;; *) fail "the zone $TZ does not make it 07:50: $(date)" ;; esac

export HOME=$work
mkdir "$work/calendar" "$work/bin"
cat > "$work/bin/notify-send" << 'EOF_NOTE'
#!/bin/sh
printf '%s|%s\n' "$1" "$2" >> "$HOME/notices"
EOF_NOTE
chmod +x "$work/bin/notify-send"
export PATH="$work/bin:$qf_dir:$PATH"
quendaro-files -C "$work/calendar" add today 08:00 Standup > /dev/null || fail "add failed"
quendaro-files -C "$work/calendar" add today 09:00 Later > /dev/null || fail "add failed"
quendaro-files -C "$work/calendar" add today --remark "Ann's birthday" > /dev/null ||
  fail "add of the remark failed"
want="Quendaro|remark       Ann's birthday
Quendaro|08:00–08:30  Standup"

# cron: the line after its five time fields, run by sh as cron runs it.
sh -c "${cron_line#\*/15 \* \* \* \* }" || fail "the cron line failed"
[ "$(cat "$work/notices" 2> /dev/null)" = "$want" ] ||
  fail "the cron line gave: $(cat "$work/notices" 2> /dev/null)"
rm -f "$work/notices"

# systemd: ExecStart with its continuation lines, %h and $$ as systemd reads them.
exec_start=$(sed -n '/^ExecStart=/,/[^\\]$/p' "$work/quendaro-remind.service" |
  sed 's/\\$//' | tr -d '\n' | sed 's/^ExecStart=//; s/%h/$HOME/g; s/\$\$/$/g')
eval "$exec_start" || fail "the service's command failed: $exec_start"
[ "$(cat "$work/notices" 2> /dev/null)" = "$want" ] ||
  fail "the service's command gave: $(cat "$work/notices" 2> /dev/null)"

if command -v systemd-analyze > /dev/null; then
  # verify looks for the commands it is given on PATH and for the timer's service beside it.
  (cd "$work" && systemd-analyze verify "$work/quendaro-remind.service" \
    "$work/quendaro-remind.timer") > "$work/verify.txt" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$work/verify.txt")"
  if grep -v '^$' "$work/verify.txt" | grep -q .; then
    fail "systemd-analyze verify says: $(cat "$work/verify.txt")"
  fi
else
  echo "systemd-analyze is not installed: the units are not verified"
fi
if [ "$failures" -eq 0 ]; then echo "PASS"; else exit 1; fi
