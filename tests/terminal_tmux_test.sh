#!/usr/bin/env bash
# The terminal layer on a real terminal: tmux at 80 x 25 runs the terminal
# driver; keys go in with send-keys (tmux turns their names into the bytes a
# terminal sends), the screen comes back with capture-pane.
#
#   terminal_tmux_test.sh DRIVER PART
#   PART: keys | screen | resize | restore | sevenbit | mono
#
# Exit status 77 (skipped) when tmux is not installed.
set -u
driver=$1
part=$2
command -v tmux > /dev/null || { echo "tmux is not installed: skipped"; exit 77; }
# tmux and the driver in a UTF-8 locale, whatever the caller's (the sevenbit
# part sets its own for the driver).
export LC_ALL=C.UTF-8 LANG=C.UTF-8

work=$(mktemp -d)
# Extended keys let tmux pass Ctrl-Enter, Shift-Enter and Ctrl-Esc on.
cat > "$work/tmux.conf" << 'CONF'
set -s escape-time 10
set -s extended-keys on
set -as terminal-features 'xterm*:extkeys'
CONF
T() { tmux -S "$server" -f "$work/tmux.conf" "$@"; }
# Each start gets a server of its own: a new session must never meet a
# server that is still shutting down.
servers=()
cleanup() {
  for server in "${servers[@]}"; do T kill-server 2> /dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=tests/tmux_common.sh
. "$(dirname "$0")/tmux_common.sh"
log_lines() { if [ -f "$work/keys.log" ]; then wc -l < "$work/keys.log"; else echo 0; fi; }

# Starts the driver in a fresh session (with the variables of $env); after
# it ends, the shell records its exit status and the tty's modes and keeps the
# pane open for inspection.
env=""
start() {
  if [ ${#servers[@]} -gt 0 ]; then T kill-server 2> /dev/null; fi
  server="$work/tmux-${#servers[@]}"
  servers+=("$server")
  rm -f "$work/keys.log" "$work/status" "$work/stty" "$work/pid"
  T new-session -d -x 80 -y 25 -s app \
    "$env QUENDARO_PRINTER=$work/printer.out $driver $work/keys.log $work/pid 2> $work/stderr; echo \$? > $work/status; stty -a > $work/stty; exec sleep 60"
  wait_for "screen | grep -q 'QUENDARO TERMINAL DRIVER'" || fail "the driver's screen did not appear"
}

# key EXPECTED TMUX-KEY-ARGS...: sends one key; the driver must log EXPECTED.
key() {
  local expect=$1
  shift
  local before
  before=$(log_lines)
  T send-keys -t app "$@"
  wait_for "[ \$(log_lines) -gt $before ]" || fail "no key arrived for: $*"
  local got
  got=$(sed -n "$((before + 1))p" "$work/keys.log")
  [ "$got" = "$expect" ] || fail "$* gave $got, expected $expect"
}

case $part in
  keys)
    start
    # The keys of the calendar and the day sheet.
    key 284 C-PPage
    key 288 C-NPage
    key 283 C-Home
    key 287 C-End
    key 285 C-Left
    key 286 C-Right
    key 280 C-Enter
    key 274 S-Enter
    key 2049 F1
    key 2051 F3
    key 2058 F10
    key 3585 S-F1
    key 2561 C-F1
    key 3073 M-F1
    key 276 BTab
    key 271 IC
    key 272 DC
    key 261 Home
    key 268 End
    key 263 PPage
    key 270 NPage
    key 262 Up
    key 269 Down
    key 265 Left
    key 266 Right
    key 260 KP*
    key 267 KP+
    key 264 KP-
    key 257 KPEnter
    key 257 Enter
    key 256 Escape
    key 258 BSpace
    key 259 Tab
    key 590 C-n
    key 1102 M-n
    key 65 -l A
    key 130 -l é
    key 156 -l £
    key 201 -l ╔
    # The stand-ins for terminals that cannot send the keys themselves.
    key 280 C-j
    key 278 C-d
    key 260 C-b
    # Forms other terminals send, as raw bytes through the tty.
    key 280 -H 1b 5b 31 33 3b 35 75                # kitty Ctrl-Enter
    key 280 -H 1b 5b 32 37 3b 35 3b 31 33 7e       # xterm modifyOtherKeys Ctrl-Enter
    key 279 -H 1b 5b 32 37 3b 35 3b 32 37 7e       # the same for Ctrl-Esc... which ends the driver
    expect_restored 0
    grep -q '^279$' "$work/keys.log" || fail "Ctrl-Esc not logged"
    [ "$(grep -c . "$work/keys.log")" = 45 ] || fail "unexpected keys in the log"
    ;;
  screen)
    start
    screen > "$work/screen.txt"
    expected=(
      "1: QUENDARO TERMINAL DRIVER"
      "2:LAST KEY: 0     COUNT: 0"
      "3:OVERWRITE"
      "5:         ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼ !\"#\$%&'()*+,-./0123456789:;<=>?"
      "6:        @ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_\`abcdefghijklmnopqrstuvwxyz{|}~⌂"
      "7:        ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
      "8:        └┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■"$'\u00a0'
      "13:BLINK"
      "15:╔════╗"
      "16:║étés║"
      "17:╚════╝"
    )
    for e in "${expected[@]}"; do
      row=${e%%:*}
      want=${e#*:}
      got=$(sed -n "${row}p" "$work/screen.txt" | sed 's/ *$//')
      [ "$got" = "$want" ] || fail "row $row is '$got', expected '$want'"
    done
    # Colours and blink: DOS 0x1F white on blue, 0xAF blinking white on green,
    # DOS 1 (blue) is ANSI 4, DOS 4 (red) ANSI 1.
    T capture-pane -p -e -t app > "$work/colours.txt"
    esc=$'\e'
    grep -qF "${esc}[97m${esc}[44m QUENDARO" "$work/colours.txt" || fail "title not white on blue"
    grep -qF "${esc}[5m${esc}[97m${esc}[42mBLINK" "$work/colours.txt" || fail "BLINK not blinking"
    sed -n 10p "$work/colours.txt" | grep -qF "${esc}[34m#${esc}[32m#${esc}[36m#${esc}[31m#" ||
      fail "colours 1-4 not blue, green, cyan, red"
    # The cursor: shown as an underline at row 2, column 40 while a field is
    # being edited; the program is on the alternate screen with the keypad on.
    [ "$(pane '#{cursor_x},#{cursor_y},#{cursor_flag}')" = "39,1,1" ] || fail "cursor place"
    [ "$(pane '#{alternate_on},#{keypad_flag}')" = "1,1" ] || fail "alternate screen, keypad"
    # F3 prints the screen as raw code-page-437 text with CR LF FF at the end.
    key 2051 F3
    wait_for "[ -s $work/printer.out ]" || fail "nothing printed"
    [ "$(stat -c %s "$work/printer.out")" = $((25 * 82 + 3)) ] || fail "printout size"
    head -c 26 "$work/printer.out" | grep -q '^ QUENDARO TERMINAL DRIVER $' || fail "printout row 1"
    [ "$(tail -c 3 "$work/printer.out" | od -An -tx1 | tr -d ' ')" = 0d0a0c ] || fail "CR LF FF"
    # A bracketed paste arrives as characters only: the line feed is no Ctrl-Enter.
    before=$(log_lines)
    T set-buffer "$(printf 'a\nb')"
    T paste-buffer -p -t app
    wait_for "[ \$(log_lines) -ge $((before + 2)) ]" || fail "paste did not arrive"
    key 120 -l x
    [ "$(tail -n 3 "$work/keys.log" | tr '\n' ' ')" = "97 98 120 " ] || fail "paste: $(tail -n 3 "$work/keys.log")"
    ;;
  resize)
    start
    T resize-window -t app -x 70 -y 20
    wait_for "screen | grep -q 'this one is 70 x 20'" || fail "no notice in a small window"
    T send-keys -t app -l a   # not acted on while nothing can be seen
    T resize-window -t app -x 100 -y 30
    wait_for "screen | grep -q 'QUENDARO TERMINAL DRIVER'" || fail "not redrawn when larger"
    [ "$(screen | sed -n 1p)" = " QUENDARO TERMINAL DRIVER" ] || fail "not at the top left"
    key 98 -l b
    [ "$(cat "$work/keys.log")" = 98 ] || fail "a key typed into the small window was acted on"
    screen | sed -n 2p | grep -q "^LAST KEY: 98  *COUNT: 1 *$" || fail "state lost"
    ;;
  restore)
    for how in C-q TERM HUP INT F12; do
      start
      case $how in
        C-q) T send-keys -t app C-q; status=0 ;;
        F12) T send-keys -t app F12; status=$((128 + 11)) ;;  # SIGSEGV
        *) kill -s "$how" "$(cat "$work/pid")"; status=$((128 + $(kill -l "$how"))) ;;
      esac
      expect_restored "$status"
    done
    ;;
  sevenbit)
    # Without UTF-8 no byte above 0x7E is sent: lines become + - |.
    env="LC_ALL=C LANG=C"
    start
    screen > "$work/screen.txt"
    LC_ALL=C grep -q '[^ -~]' "$work/screen.txt" && fail "a character outside 7-bit ASCII"
    [ "$(sed -n 15,17p "$work/screen.txt" | tr '\n' ' ')" = "+----+ |etes| +----+ " ] ||
      fail "frame: $(sed -n 15,17p "$work/screen.txt")"
    T send-keys -t app C-q
    expect_restored 0
    grep -q '7-bit' "$work/stderr" || fail "no notice on standard error"
    ;;
  mono)
    # NO_COLOR: the monochrome mapping with bold, underline, blink and reverse.
    env="NO_COLOR=1"
    start
    T capture-pane -p -e -t app > "$work/colours.txt"
    esc=$'\e'
    grep -qE "${esc}\[(3|4|9|10)[0-7]m" "$work/colours.txt" && fail "a colour was sent"
    sed -n 1p "$work/colours.txt" | grep -qF "${esc}[1m QUENDARO" || fail "bright title not bold"
    sed -n 13p "$work/colours.txt" | grep -qE "${esc}\[(1;)?5mBLINK" || fail "BLINK not blinking"
    sed -n 10p "$work/colours.txt" | grep -qF "${esc}[4m#" || fail "blue on black not underlined"
    sed -n 10p "$work/colours.txt" | grep -qE "${esc}\[(0;)?7m" || fail "no reverse video"
    ;;
  *)
    echo "unknown part $part"
    exit 2
    ;;
esac
echo "terminal $part: ok"
