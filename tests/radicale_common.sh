# shellcheck shell=bash disable=SC2154  # $work: the sourcing test's own
# A Radicale CalDAV server for the peer tests, on 127.0.0.1 on a free port,
# its storage under the test's $work, and vdirsyncer between it and a vdir:
# sourced after tmux_common.sh (for wait_for and fail), then
#
#   skip_without TOOL...
#                     exits 77 (skipped) when one of the programs is missing
#   start_radicale USER PASSWORD
#                     starts it with one user (plain password file, each user
#                     seeing only their own calendars); sets $port and
#                     $radicale_pid
#   stop_radicale     stops it (also safe when it never started)
#   events_on URL USER PASSWORD
#                     every event of the calendar at URL, one "SUMMARY
#                     DTSTART" line each, sorted
#   calendar_report URL USER PASSWORD
#                     the calendar's CalDAV REPORT of all its events, as the
#                     server answers it
#   vdirsyncer_pair URL USER PASSWORD
#                     a vdirsyncer configuration pairing $work/vdir/ with the
#                     calendar at URL (the password fetched from a file, as a
#                     user's own configuration would), and vds ARGS... to run
#                     vdirsyncer on it, failing the test when it fails
#
# $python is the Debian packages' own interpreter, whatever python3 comes
# first in PATH, so that Debian's python3-caldav is the one imported.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
radicale_pid=

skip_without() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" > /dev/null; then
      echo "$tool is not installed (apt-get install $*): skipped"
      exit 77
    fi
  done
}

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

calendar_report() {
  curl -s -u "$2:$3" -X REPORT -H 'Depth: 1' -H 'Content-Type: application/xml' --data \
    '<?xml version="1.0"?><c:calendar-query xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:prop><c:calendar-data/></d:prop><c:filter><c:comp-filter name="VCALENDAR"/></c:filter></c:calendar-query>' \
    "$1"
}

events_on() {
  calendar_report "$@" | "$python" -c '
import html, re, sys
for data in re.findall(r"<C:calendar-data[^>]*>(.*?)</C:calendar-data>", sys.stdin.read(), re.S | re.I):
    text = html.unescape(data).replace("\r\n ", "")
    summary = re.search(r"^SUMMARY:(.*?)\r?$", text, re.M).group(1)
    start = re.search(r"^DTSTART[^:]*:(.*?)\r?$", text, re.M).group(1)
    print(summary, start)' | sort
}

vdirsyncer_pair() {
  printf '%s\n' "$3" > "$work/vdirsyncer.password"
  cat > "$work/vdirsyncer.conf" << CONF
[general]
status_path = "$work/vdirsyncer-status/"

[pair days]
a = "days_vdir"
b = "days_server"
collections = null

[storage days_vdir]
type = "filesystem"
path = "$work/vdir/"
fileext = ".ics"

[storage days_server]
type = "caldav"
url = "$1"
username = "$2"
password.fetch = ["command", "cat", "$work/vdirsyncer.password"]
CONF
}

vds() {
  vdirsyncer -c "$work/vdirsyncer.conf" "$@" > "$work/vdirsyncer.out" 2>&1 ||
    fail "vdirsyncer $*: $(cat "$work/vdirsyncer.out")"
}
