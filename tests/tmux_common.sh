# Shared by the tmux tests; the sourcing script defines T (tmux on its own
# server) and names its pane "app".

screen() { T capture-pane -p -t app; }

fail() {
  echo "FAIL: $*"
  echo "--- screen:"
  screen 2> /dev/null
  exit 1
}

# Polls a condition for up to 5 seconds.
wait_for() {
  local i
  for ((i = 0; i < 250; i++)); do
    if eval "$1"; then return 0; fi
    sleep 0.02
  done
  return 1
}
