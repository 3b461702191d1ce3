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
