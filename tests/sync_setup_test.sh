#!/usr/bin/env bash
# The README's set-up for syncing the days with a phone, run as written from
# an empty HOME: its vdirsyncer and khal configurations and its commands are
# read out of README.md (each block follows a "<!-- set-up: NAME -->"
# marker), and only the server's address is changed, to a Radicale server on
# 127.0.0.1 that wants a password. The password command the configuration
# names is a script here that prints the password, so the password is only
# ever fetched, never in the configuration.
#
#   sync_setup_test.sh README.md QUENDARO-FILES
#
# The set-up commands must make the calendar on the server, the cron line
# must carry a day to the server and to khal, and an event made by the
# README's khal commands must come back into the days.
# Exit status 77 (skipped) when radicale, vdirsyncer, khal or curl is
# missing: apt-get install radicale vdirsyncer khal curl
set -u
readme=$(realpath "$1")
qf=$(realpath "$2")
# shellcheck source=tests/tmux_common.sh
. "$(dirname "$0")/tmux_common.sh"
# shellcheck source=tests/radicale_common.sh
. "$(dirname "$0")/radicale_common.sh"
skip_without radicale vdirsyncer khal curl

work=$(mktemp -d "${TMPDIR:-/tmp}/quendaro-setup-XXXXXX")
home=$work/home
mkdir "$home" "$work/bin"
trap 'stop_radicale; rm -rf "$work"' EXIT INT TERM
fail() {  # no terminal here to show
  echo "FAIL: $*"
  exit 1
}

# The indented block after the marker <!-- set-up: $1 -->, unindented.
readme_block() {
  awk -v marker="<!-- set-up: $1 -->" '
    $0 == marker { found = 1; next }
    found && /^    / { started = 1; printf "%s", blank; blank = ""; print substr($0, 5); next }
    found && started && /^$/ { blank = blank "\n"; next }
    found && started { exit }
    found && !started && !/^$/ { exit }' "$readme"
}
for block in commands 'vdirsyncer config' 'khal config' 'khal commands' 'cron line'; do
  [ -n "$(readme_block "$block")" ] || fail "README.md has no block after <!-- set-up: $block -->"
done

# --- the server, the configurations as the README gives them ----------------
password=correct-horse-battery
mkdir -p "$home/.config/vdirsyncer" "$home/.config/khal"
readme_block 'vdirsyncer config' > "$work/vdirsyncer.readme"
user=$(sed -n 's/^username = "\(.*\)"$/\1/p' "$work/vdirsyncer.readme")
[ -n "$user" ] || fail "no username in the README's vdirsyncer configuration"
start_radicale "$user" "$password"
base="http://127.0.0.1:$port/"
sed "s|^url = \".*\"\$|url = \"$base\"|" "$work/vdirsyncer.readme" \
  > "$home/.config/vdirsyncer/config"
grep -qx "url = \"$base\"" "$home/.config/vdirsyncer/config" ||
  fail "no url line in the README's vdirsyncer configuration"
# The command that password.fetch names prints the password, here as a
# script of that name first in PATH.
fetch=$(sed -n 's/^password\.fetch = //p' "$work/vdirsyncer.readme")
[ -n "$fetch" ] || fail "the README's vdirsyncer configuration fetches no password"
grep -q '^password = ' "$work/vdirsyncer.readme" &&
  fail "the README's vdirsyncer configuration holds a password"
command_name=$("$python" -c 'import json, sys; print(json.loads(sys.argv[1])[1])' "$fetch")
printf '#!/bin/sh\necho %s\n' "$password" > "$work/bin/$command_name"
chmod +x "$work/bin/$command_name"
ln -s "$qf" "$work/bin/quendaro-files"
readme_block 'khal config' > "$home/.config/khal/config"

# Runs one of the README's command lines in the scratch HOME, with a "y" for
# a question it asks, by bash as typed or by sh as cron runs it ($2); its
# output in $work/out.
as_user() {
  (cd "$home" && env -i HOME="$home" PATH="$work/bin:/usr/bin:/bin" TZ=UTC LANG=C.UTF-8 \
    "${2:-bash}" -c "$1" < <(echo y) > "$work/out" 2>&1)
}
# Every event on the server's calendar "days", one "SUMMARY DTSTART" line
# each, sorted.
on_server() { events_on "$base$user/days/" "$user" "$password"; }

# --- the set-up commands, one line at a time, from nothing ------------------
while IFS= read -r line; do
  as_user "$line" || fail "'$line' failed: $(cat "$work/out")"
done < <(readme_block commands)
code=$(curl -s -o /dev/null -w '%{http_code}' -u "$user:$password" -X PROPFIND -H 'Depth: 0' \
  "$base$user/days/")
[ "$code" = 207 ] || fail "no calendar days on the server after the set-up (PROPFIND: $code)"
curl -s -u "$user:$password" -X PROPFIND -H 'Depth: 0' "$base$user/days/" | grep -qi 'calendar' ||
  fail "days on the server is not a calendar"

# --- a day here, carried by the cron line to the server and to khal ---------
today=$(TZ=UTC date +%Y-%m-%d)
day=$(TZ=UTC date +%Y%m%d)
tomorrow=$(TZ=UTC date -d tomorrow +%Y-%m-%d)
"$qf" -C "$home/calendar" add "$today" 09:00 Dentist > "$work/add.out" 2>&1 ||
  fail "the day's line was not added: $(cat "$work/add.out")"
cron=$(readme_block 'cron line' | sed 's/^\([^ ]* \)\{5\}//')
as_user "$cron" sh || fail "the cron line failed: $(cat "$work/out")"
[ "$(on_server)" = "Dentist ${day}T090000" ] || fail "on the server: $(on_server)"

# --- the README's khal commands: the day shown, an event made ---------------
readme_block 'khal commands' > "$work/khal.commands"
while IFS= read -r line; do
  as_user "$line" || fail "'$line' failed: $(cat "$work/out")"
  case $line in
    'khal list'*) grep -q '^09:00-09:30 Dentist' "$work/out" ||
      fail "'$line' does not show the day's event: $(cat "$work/out")" ;;
  esac
done < "$work/khal.commands"
made=$(sed -n 's/^khal new tomorrow \([0-9:]*\) [0-9:]* //p' "$work/khal.commands")
[ -n "$made" ] || fail "the README's khal commands make no event tomorrow"
as_user "$cron" sh || fail "the cron line failed: $(cat "$work/out")"
"$qf" -C "$home/calendar" export --format days-json --from "$tomorrow" --to "$tomorrow" \
  > "$work/tomorrow.json" || fail "no export of tomorrow"
got=$("$python" -c 'import json, sys; print(json.load(open(sys.argv[1]))[0]["lines"][36])' \
  "$work/tomorrow.json")
[ "$got" = "${made:0:17}" ] || fail "tomorrow at 18:00 holds '$got', not the event khal made"
on_server | grep -q "^$made " || fail "the event khal made is not on the server: $(on_server)"

# --- once more: nothing left to do -------------------------------------------
as_user "$cron" sh || fail "the cron line failed: $(cat "$work/out")"
[ "$(grep -c ': 0 days saved, 0 files written, 0 removed' "$work/out")" = 2 ] ||
  fail "a sync with nothing new still had work: $(cat "$work/out")"
echo "PASS"
