#!/usr/bin/env bash
# The real program on a real terminal: tmux at 80 x 25 runs build/quendaro in
# an empty directory of its own. Through the opening screen, the bar one day
# to the right, the day sheet opened, a line typed and saved (Ctrl-J, the
# stand-in for Ctrl-Enter), quit with Ctrl-Q (for Ctrl-Esc); then the file set
# is checked and the terminal must be as it was before.
#
#   program_tmux_test.sh QUENDARO
#
# Exit status 77 (skipped) when tmux is not installed.
set -u
program=$(realpath "$1")
command -v tmux > /dev/null || { echo "tmux is not installed: skipped"; exit 77; }

work=$(mktemp -d)
mkdir "$work/files"
# shellcheck source=tests/tmux_common.sh
. "$(dirname "$0")/tmux_common.sh"
own_tmux_server << 'CONF'
set -s escape-time 10
CONF
size() { stat -c %s "$work/files/$1" 2> /dev/null || echo missing; }

T new-session -d -x 80 -y 25 -s app -c "$work/files" \
  "QUENDARO_PRINTER=$work/printer.out $program 2> $work/stderr; echo \$? > $work/status;
   stty -a > $work/stty; exec sleep 60"

wait_for "screen | grep -q 'PRESS ANY KEY'" || fail "no opening screen"
# The first run has created the empty file set before the opening screen.
[ "$(size QUENDARO.DAT)" = 265 ] || fail "QUENDARO.DAT is $(size QUENDARO.DAT) bytes, not 265"
[ "$(size QUENDARO.K01)" = 1024 ] || fail "QUENDARO.K01 is $(size QUENDARO.K01) bytes, not 1024"
[ "$(size QUENDARO.MEM)" = 6 ] || fail "QUENDARO.MEM is $(size QUENDARO.MEM) bytes, not 6"

T send-keys -t app F2
wait_for "screen | grep -q 'SUNDAY'" || fail "no calendar"
legend='F1 help CtlEsc quit Enter select PgUp next month PgDn last month CtlPgUp CtlPgDn'
screen | grep -q "$legend" || fail "no key legend"

T send-keys -t app Right Enter
wait_for "screen | grep -q 'APPOINTMENTS FOR'" || fail "no day sheet"
T send-keys -t app -l 'LUNCH AT NOON'
wait_for "screen | grep -q 'LUNCH AT NOON'" || fail "the typed line is not shown"
T send-keys -t app C-j
wait_for "screen | grep -q 'APPT'" || fail "no marker after the save"
# One record added: header and declaration copy, then one record slot.
[ "$(size QUENDARO.DAT)" = 1092 ] || fail "QUENDARO.DAT is $(size QUENDARO.DAT) bytes, not 1092"
grep -q 'LUNCH AT NOON' "$work/files/QUENDARO.DAT" || fail "the line is not in QUENDARO.DAT"

T send-keys -t app C-q
expect_restored 0
[ "$(size QUENDARO.K01)" = 1024 ] || fail "QUENDARO.K01 is $(size QUENDARO.K01) bytes"
[ ! -e "$work/files/QUENDARO.KTP" ] || fail "the sort file was left behind"
echo "PASS"
