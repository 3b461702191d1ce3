# shellcheck shell=bash disable=SC2154  # $work: the sourcing test's own
# A Radicale CalDAV server for the peer tests, on 127.0.0.1 on a free port,
# its storage under the test's $work: sourced after tmux_common.sh (for
# wait_for and fail), then
#
#   start_radicale USER PASSWORD
#                     starts it with one user (plain password file, each user
#                     seeing only their own calendars); sets $port and
#                     $radicale_pid
#   stop_radicale     stops it (also safe when it never started)
#
# $python is the Debian packages' own interpreter, whatever python3 comes
# first in PATH, so that Debian's python3-caldav is the one imported.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
radicale_pid=

start_radicale() {
  port=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  printf '%s:%s\n' "$1" "$2" > "$work/radicale.users"
  cat > "$work/radicale.conf" << CONF
[server]
hosts = 127.0.0.1:$port
[auth]
type = htpasswd
htpasswd_filename = $work/radicale.users
htpasswd_encryption = plain
[rights]
type = owner_only
[storage]
filesystem_folder = $work/collections
[logging]
level = warning
CONF
  radicale --config "$work/radicale.conf" > "$work/radicale.log" 2>&1 &
  radicale_pid=$!
  wait_for "curl -s -o /dev/null http://127.0.0.1:$port/" ||
    fail "radicale did not start: $(cat "$work/radicale.log")"
}

stop_radicale() {
  if [ -n "$radicale_pid" ]; then
    kill "$radicale_pid" 2> /dev/null
    wait "$radicale_pid" 2> /dev/null
    radicale_pid=
  fi
}
