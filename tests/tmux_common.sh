# Shared by the tmux tests; the sourcing script defines $work and T (tmux on
# its own server, for example through own_tmux_server), and names its pane
# "app".

# T as tmux on a server of the script's own in $work, configured by the text
# on standard input; the server is killed and $work removed when the script
# ends.
own_tmux_server() {
  server="$work/tmux"
  cat > "$work/tmux.conf"
  T() { tmux -S "$server" -f "$work/tmux.conf" "$@"; }
  trap 'T kill-server 2> /dev/null; rm -rf "$work"' EXIT
}

screen() { T capture-pane -p -t app; }

fail() {
  echo "FAIL: $*"
  echo "--- screen:"
  screen 2> /dev/null
  exit 1
}

# Polls a condition for up to 15 seconds: a loaded two-core machine running
# the sanitizer build can take seconds to start a program, and a condition
# met costs only the time it took.
wait_for() {
  local i
  for ((i = 0; i < 750; i++)); do
    if eval "$1"; then return 0; fi
    sleep 0.02
  done
  return 1
}

pane() { T display -p -t app "$1"; }

# Starts $program in pane "app" in folder DIR and goes through the opening
# screen and the calendar to today's day sheet. When the program ends, its
# shell writes the exit status to $work/status and the terminal's settings
# to $work/stty (as expect_restored reads them).
open_day_sheet() {  # DIR
  T new-session -d -x 80 -y 25 -s app -c "$1" \
    "$program 2> $work/stderr; echo \$? > $work/status; stty -a > $work/stty; exec sleep 60"
  wait_for "screen | grep -q 'PRESS ANY KEY'" ||
    fail "no opening screen: $(cat "$work/stderr" 2> /dev/null)"
  T send-keys -t app F2
  wait_for "screen | grep -q 'SUNDAY'" || fail "no calendar"
  T send-keys -t app Enter
  wait_for "screen | grep -q 'APPOINTMENTS FOR'" || fail "no day sheet"
}

# After the program has ended (its shell wrote $work/status and $work/stty):
# the exit status must be $1 and the terminal as it was before.
expect_restored() {
  local status=$1
  wait_for "[ -s $work/stty ]" || fail "the program did not end"
  [ "$(cat "$work/status")" = "$status" ] ||
    fail "exit status $(cat "$work/status"), expected $status: $(cat "$work/stderr")"
  grep -qw -- '-icanon' "$work/stty" && fail "icanon still off: $(cat "$work/stty")"
  grep -qw -- '-echo' "$work/stty" && fail "echo still off"
  grep -qw -- '-isig' "$work/stty" && fail "isig still off"
  [ "$(pane '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
  [ "$(pane '#{cursor_flag}')" = 1 ] || fail "cursor still hidden"
  [ "$(pane '#{keypad_flag}')" = 0 ] || fail "application keypad still on"
}
