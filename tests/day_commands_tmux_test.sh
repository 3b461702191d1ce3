#!/usr/bin/env bash
# quendaro-files agenda on a real terminal (tmux): the day sheet's colours
# on the terminal, none under NO_COLOR or when the output goes to a pipe, and
# the text in UTF-8 either way.
#
#   day_commands_tmux_test.sh PATH/TO/quendaro-files
#
# Exit status 77 (skipped) when tmux is not installed.
set -u
qf=$1
command -v tmux > /dev/null || { echo "tmux is not installed: skipped"; exit 77; }
export LC_ALL=C.UTF-8 LANG=C.UTF-8 TERM=xterm-256color

work=$(mktemp -d)
T() { tmux -S "$server" -f /dev/null "$@"; }
# Each run gets a server of its own: a new session must never meet a server
# that is still shutting down.
servers=()
new_server() {
  if [ ${#servers[@]} -gt 0 ]; then T kill-server 2> /dev/null; fi
  server="$work/tmux-${#servers[@]}"
  servers+=("$server")
}
cleanup() {
  for server in "${servers[@]}"; do T kill-server 2> /dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=tests/tmux_common.sh
. "$(dirname "$0")/tmux_common.sh"

cat > "$work/days.json" << 'EOF_DAYS'
[{"date": "2026-12-24",
  "lines": ["", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
            "Caf\u00e9 meeting", "Caf\u00e9 meeting"],
  "remark": "Buy presents"}]
EOF_DAYS
mkdir "$work/set"
"$qf" -C "$work/set" import "$work/days.json" > /dev/null || fail "the days did not import"

# run ENV: agenda in a pane of its own; the pane's text with its colours
# (capture-pane -e) is left in $work/pane.
run() {
  new_server
  T new-session -d -x 80 -y 25 -s app \
    "env $1 $qf -C $work/set agenda 2026-12-24; echo done; exec sleep 60"
  wait_for "screen | grep -q '^done'" || fail "agenda did not finish: $1"
  T capture-pane -e -p -t app > "$work/pane"
}

run "TERM=xterm-256color"
grep -q $'\e\\[' "$work/pane" || fail "no colours on the terminal"
# The heading white on red, the line white on magenta, as on the day sheet
# (tmux writes the foreground and the background as escapes of their own).
grep -q $'\e\\[97m\e\\[41mThursday' "$work/pane" ||
  fail "the heading is not white on red: $(cat -v "$work/pane" | head -3)"
grep -q $'\e\\[97m\e\\[45mCafé meeting' "$work/pane" ||
  fail "the line is not white on magenta: $(cat -v "$work/pane" | head -3)"
grep -q "09:00–10:00" "$work/pane" || fail "the span is not merged: $(cat "$work/pane")"
grep -q "Café meeting" "$work/pane" || fail "the text is not UTF-8: $(cat "$work/pane")"

run "NO_COLOR=1"
grep -q $'\e\\[[0-9;]*[1-9][0-9]*m' "$work/pane" && fail "colours under NO_COLOR: $(cat -v "$work/pane" | head -3)"
grep -q "Café meeting" "$work/pane" || fail "no text under NO_COLOR: $(cat "$work/pane")"

# Into a file: plain text, even on a colour terminal.
new_server
T new-session -d -x 80 -y 25 -s app \
  "$qf -C $work/set agenda 2026-12-24 > $work/piped; echo done; exec sleep 60"
wait_for "screen | grep -q '^done'" || fail "agenda into a file did not finish"
grep -q $'\e' "$work/piped" && fail "escapes in the output to a file: $(cat -v "$work/piped")"
grep -q "Remark: Buy presents" "$work/piped" || fail "the remark is missing: $(cat "$work/piped")"
echo "agenda on a terminal: colours, NO_COLOR and pipes as they should be"
