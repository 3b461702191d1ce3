#!/usr/bin/env bash
# The real program in the corners a user meets on a real terminal: tmux at
# 80 x 25 runs an interactive sh, and the program is started from it.
#
#   program_corners_tmux_test.sh QUENDARO PART
#   PART: suspend | readonly | hostile
#
#   suspend   Ctrl-Z and kill -TSTP: the shell's prompt on the main screen with
#             the shell's modes; after fg the whole screen is drawn again and
#             the keys (Ctrl-Enter through the extended keys too) still work:
#             a day is saved.
#   readonly  a second copy beside a running first one says that it only
#             reads, refuses a save in the stop box and goes on; nothing of
#             the file set changes; the first copy still saves.
#   hostile   a directory whose name sets the terminal's title: the halt
#             report on the terminal and on standard error shows the name
#             with visible escapes, the title stays.
#
# Exit status 77 (skipped) when tmux is not installed.
set -u
program=$(realpath "$1")
part=$2
command -v tmux > /dev/null || { echo "tmux is not installed: skipped"; exit 77; }
export LC_ALL=C.UTF-8 LANG=C.UTF-8

work=$(mktemp -d)
mkdir "$work/files"
# shellcheck source=tests/tmux_common.sh
. "$(dirname "$0")/tmux_common.sh"
# Extended keys let tmux pass Ctrl-Enter on, once the program asks for them.
own_tmux_server << 'CONF'
set -s escape-time 10
set -s extended-keys on
set -as terminal-features 'xterm*:extkeys'
CONF
# A failure shows the window last typed into.
window=1
screen() { T capture-pane -p -t "app:$window"; }

# An interactive sh in pane "app" (window $1) in directory $2, prompt "$ ".
shell_in() {
  T new-window -d -t "app:$1" -n "w$1" -c "$2" "env PS1='$ ' ENV=/dev/null sh -i"
}
# Types a command line into the shell of window $1.
run_in() {
  window=$1
  T send-keys -t "app:$1" -l "$2"
  T send-keys -t "app:$1" Enter
}
shown() { T capture-pane -p -t "app:$1"; }
flags() { T display -p -t "app:$1" '#{alternate_on},#{cursor_flag},#{keypad_flag}'; }
sum_files() { (cd "$1" && cat QUENDARO.DAT QUENDARO.K01 QUENDARO.MEM 2> /dev/null | cksum); }
# The program's pid: the one child of the shell of window $1.
program_pid() { ps -o pid= --ppid "$(T display -p -t "app:$1" '#{pane_pid}')" | tr -d ' '; }

T new-session -d -x 80 -y 25 -s app -n idle "exec sleep 600"
T set -g -t app default-size 80x25 > /dev/null 2>&1

# After the shell has stopped the program: the prompt is on the main screen,
# the cursor shown, the keypad normal, and the tty's modes the shell's.
expect_stopped() {
  local w=$1
  wait_for "shown $w | grep -q 'Stopped'" || fail "the program did not stop"
  wait_for "[ \"\$(flags $w)\" = 0,1,0 ]" || fail "not the shell's screen: $(flags "$w")"
  rm -f "$work/stty"
  run_in "$w" "stty -a > $work/stty"
  wait_for "[ -s $work/stty ]" || fail "stty did not run"
  for flag in icanon echo isig icrnl opost; do
    grep -qw -- "-$flag" "$work/stty" && fail "-$flag while stopped: $(cat "$work/stty")"
  done
  wait_for "shown $w | tail -n +2 | grep -q '^\\$ *\$'" || fail "no prompt"
}

# After fg: the program's screen is back cell for cell, with the cursor as
# it was ($3: the flags before the stop), in raw mode.
expect_resumed() {
  local w=$1 before=$2 before_flags=$3
  wait_for "[ \"\$(flags $w)\" = $before_flags ]" ||
    fail "the program's screen is not back: $(flags "$w"), not $before_flags"
  wait_for "[ \"\$(shown $w)\" = \"\$before\" ]" || {
    diff <(echo "$before") <(shown "$w")
    fail "the screen is not drawn again as it was"
  }
  local tty
  tty=$(T display -p -t "app:$w" '#{pane_tty}')
  stty -a < "$tty" | grep -qw -- '-icanon' || fail "the raw modes are not set again"
}

case $part in
  suspend)
    shell_in 1 "$work/files"
    run_in 1 "$program"
    wait_for "shown 1 | grep -q 'PRESS ANY KEY'" || fail "no opening screen"
    T send-keys -t app:1 F2
    wait_for "shown 1 | grep -q 'SUNDAY'" || fail "no calendar"
    before=$(shown 1)
    [ "$(flags 1)" = 1,0,1 ] || fail "calendar flags $(flags 1)"

    T send-keys -t app:1 C-z
    expect_stopped 1
    run_in 1 "fg"
    expect_resumed 1 "$before" 1,0,1

    kill -TSTP "$(program_pid 1)"
    expect_stopped 1
    run_in 1 "fg"
    expect_resumed 1 "$before" 1,0,1

    # The keys as before: a day typed and saved with Ctrl-Enter itself (the
    # extended keys the program asked tmux for again), then Ctrl-Z on the sheet.
    T send-keys -t app:1 Right Enter
    wait_for "shown 1 | grep -q 'APPOINTMENTS FOR'" || fail "no day sheet"
    T send-keys -t app:1 -l 'AFTER FG'
    wait_for "shown 1 | grep -q 'AFTER FG'" || fail "the typed line is not shown"
    sheet=$(shown 1)
    cursor=$(T display -p -t app:1 '#{cursor_x},#{cursor_y}')
    [ "$(flags 1)" = 1,1,1 ] || fail "day sheet flags $(flags 1)"
    T send-keys -t app:1 C-z
    expect_stopped 1
    run_in 1 "fg"
    expect_resumed 1 "$sheet" 1,1,1
    [ "$(T display -p -t app:1 '#{cursor_x},#{cursor_y}')" = "$cursor" ] || fail "the cursor moved"
    T send-keys -t app:1 C-Enter
    wait_for "shown 1 | grep -q 'APPT'" || fail "no marker after the save"
    grep -q 'AFTER FG' "$work/files/QUENDARO.DAT" || fail "the day is not in QUENDARO.DAT"
    T send-keys -t app:1 C-q
    wait_for "[ \"\$(flags 1)\" = 0,1,0 ]" || fail "the program did not end"
    run_in 1 "echo \$? > $work/status"
    wait_for "[ -s $work/status ]" || fail "no status"
    [ "$(cat "$work/status")" = 0 ] || fail "exit status $(cat "$work/status")"
    ;;
  readonly)
    shell_in 1 "$work/files"
    run_in 1 "$program"
    wait_for "shown 1 | grep -q 'PRESS ANY KEY'" || fail "the first copy did not start"
    shown 1 | grep -q 'ONLY READS' && fail "the first copy says it only reads"
    T send-keys -t app:1 F2
    wait_for "shown 1 | grep -q 'SUNDAY'" || fail "no calendar in the first copy"
    sum=$(sum_files "$work/files")

    shell_in 2 "$work/files"
    run_in 2 "$program 2> $work/stderr"
    wait_for "shown 2 | grep -q 'ANOTHER COPY OF THE CALENDAR HOLDS THE FILES: THIS COPY ONLY READS'" ||
      fail "the second copy does not say that it only reads"
    T send-keys -t app:2 F2
    wait_for "shown 2 | grep -q 'CtlPgDn last month\| READ ONLY COPY'" || fail "no calendar"
    shown 2 | tail -1 | grep -q 'last month  *READ ONLY COPY$' || fail "legend: $(shown 2 | tail -1)"
    T send-keys -t app:2 Enter
    wait_for "shown 2 | grep -q 'APPOINTMENTS FOR'" || fail "no day sheet"
    shown 2 | sed -n 8p | grep -q 'READ ONLY COPY' || fail "no label on the day sheet"
    T send-keys -t app:2 -l 'TYPED IN VAIN'
    T send-keys -t app:2 C-j
    wait_for "shown 2 | grep -q \"'ACCESS DENIED'\"" || fail "no stop box"
    T send-keys -t app:2 Enter
    wait_for "shown 2 | grep -q 'SUNDAY'" || fail "not back in the calendar"
    T send-keys -t app:2 C-q
    wait_for "[ \"\$(flags 2)\" = 0,1,0 ]" || fail "the second copy did not end"
    run_in 2 "echo \$? > $work/status"
    wait_for "[ -s $work/status ]" || fail "no status"
    [ "$(cat "$work/status")" = 0 ] || fail "exit status $(cat "$work/status"): $(cat "$work/stderr")"
    [ "$(sum_files "$work/files")" = "$sum" ] || fail "the second copy changed the file set"

    # The first copy saves as ever.
    T send-keys -t app:1 Enter
    wait_for "shown 1 | grep -q 'APPOINTMENTS FOR'" || fail "no day sheet in the first copy"
    T send-keys -t app:1 -l 'FIRST COPY'
    T send-keys -t app:1 C-j
    wait_for "shown 1 | grep -q 'APPT'" || fail "the first copy did not save"
    grep -q 'FIRST COPY' "$work/files/QUENDARO.DAT" || fail "the first copy's day is not on file"
    grep -q 'TYPED IN VAIN' "$work/files/QUENDARO.DAT" && fail "the second copy's day is on file"
    T send-keys -t app:1 C-q
    ;;
  hostile)
    hostile="$work/cal"$'\e'"]0;PWNED"$'\a'
    mkdir "$hostile"
    head -c 300 /dev/zero | tr '\0' x > "$hostile/QUENDARO.DAT"  # no header: damaged
    shell_in 1 "$hostile"
    title=$(T display -p -t app:1 '#{pane_title}')
    # Standard error to the terminal itself, as a user would have it.
    run_in 1 "$program"
    wait_for "shown 1 | grep -q 'Program Halt'" || fail "no halt report"
    T send-keys -t app:1 x
    wait_for "shown 1 | grep -q 'ERROR CODE:36 INVALID DATA FILE'" || fail "no report on stderr"
    shown 1 | grep -qF 'cal\x1b]0;PWNED\x07/QUENDARO.DAT' || fail "the name is not shown escaped"
    [ "$(T display -p -t app:1 '#{pane_title}')" = "$title" ] || fail "the title was set"
    run_in 1 "echo \$? > $work/status"
    wait_for "[ -s $work/status ]" || fail "no status"
    [ "$(cat "$work/status")" = 255 ] || fail "exit status $(cat "$work/status")"
    ;;
  *)
    echo "unknown part $part"
    exit 2
    ;;
esac
echo "PASS $part"
