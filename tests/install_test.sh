#!/usr/bin/env bash
# `make install` and `make uninstall` into a prefix of the test's own: the
# programs stripped in bin/, the help file in share/quendaro/, the manual pages
# in share/man/man1/. The installed calendar, started through a symbolic link
# from a directory of its own with -C naming another, finds its help (F1 in
# tmux shows the calendar's topic) although neither directory nor PATH holds
# the help file; then the uninstall leaves no file behind.
#
#   install_test.sh SOURCE_DIR BUILD_DIR
#
# Exit status 77 (skipped) when tmux is not installed. The build folder's own
# install manifest (of a real installation) is put back afterwards.
set -u
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
command -v tmux > /dev/null || { echo "tmux is not installed: skipped"; exit 77; }

work=$(mktemp -d)
prefix="$work/prefix"
manifest="$build_dir/install_manifest.txt"
server="$work/tmux"
T() { tmux -S "$server" -f /dev/null "$@"; }
cleanup() {
  T kill-server 2> /dev/null
  if [ -e "$work/manifest.kept" ]; then
    mv -f "$work/manifest.kept" "$manifest"
  else
    rm -f "$manifest"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
[ -e "$manifest" ] && cp -p "$manifest" "$work/manifest.kept"

# shellcheck source=tests/tmux_common.sh
. "$(dirname "$0")/tmux_common.sh"

make -s -C "$source_dir" install BUILD="$build_dir" PREFIX="$prefix" JOBS=2 > "$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "make install failed"; }

expected="bin/quendaro
bin/quendaro-files
share/man/man1/quendaro-files.1
share/man/man1/quendaro.1
share/quendaro/QUENDARO.HLP"
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[ "$installed" = "$expected" ] || fail "installed: $installed"
if command -v readelf > /dev/null; then
  for program in quendaro quendaro-files; do
    readelf -S "$prefix/bin/$program" | grep -q '\.symtab' && fail "$program is not stripped"
  done
fi

mkdir -p "$work/links" "$work/elsewhere" "$work/days"
ln -s "$prefix/bin/quendaro" "$work/links/cal"
[ "$("$work/links/cal" --version)" = "quendaro 1.01" ] || fail "--version through the link"

T new-session -d -x 80 -y 25 -s app -c "$work/elsewhere" \
  "env PATH=/usr/bin:/bin XDG_DATA_DIRS=$work/nowhere $work/links/cal -C $work/days 2> $work/stderr;
   echo \$? > $work/status; stty -a > $work/stty; exec sleep 60"
wait_for "screen | grep -q 'PRESS ANY KEY'" || fail "no opening screen"
T send-keys -t app Space
wait_for "screen | grep -q 'SUNDAY'" || fail "no calendar"
T send-keys -t app F1
wait_for "screen | grep -q 'THE CALENDAR'" || fail "F1 did not show the calendar's help"
screen | grep -q 'No help is available' && fail "the help file was not found"
T send-keys -t app Space
wait_for "! screen | grep -q 'THE CALENDAR'" || fail "the help window stayed"
T send-keys -t app C-q
expect_restored 0
for name in QUENDARO.DAT QUENDARO.K01 QUENDARO.MEM; do
  [ -f "$work/days/$name" ] || fail "-C: $name is not in the named directory"
done
[ -z "$(ls -A "$work/elsewhere")" ] || fail "files in the current directory: $(ls -A "$work/elsewhere")"

make -s -C "$source_dir" uninstall BUILD="$build_dir" > "$work/uninstall.log" 2>&1 ||
  { cat "$work/uninstall.log"; fail "make uninstall failed"; }
left=$(find "$prefix" -type f -o -type l)
[ -z "$left" ] || fail "left after uninstall: $left"
[ ! -e "$prefix/share/quendaro" ] || fail "share/quendaro left after uninstall"
echo "PASS"
