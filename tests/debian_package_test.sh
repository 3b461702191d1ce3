#!/bin/sh
# `make deb` in a folder of the test's own: the package is named after the
# version in debian/changelog, which is the version both programs report; it
# holds exactly the two programs in /usr/bin, their manual pages, the help
# file in /usr/share/quendaro and the documents every package carries; its
# Depends come from the shared libraries the programs link (libc, libical,
# the terminal library), and lintian finds no error and no warning in it.
# The checkout gets nothing from the build (no debian/quendaro, obj-*/ or
# debian/files) and nor does the folder above it.
#
#   debian_package_test.sh SOURCE_DIR
#
# Exit status 77 (skipped) when dpkg-buildpackage, debhelper or lintian is not
# installed (`make test` installs them).
set -u
source_dir=$(realpath "$1")
for tool in dpkg-buildpackage dh lintian; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

parent=$(dirname "$source_dir")
ls -A "$parent" > "$work/parent.before"

make -s -C "$source_dir" deb DEB_DIR="$work/deb" JOBS=2 > "$work/make.log" 2>&1 ||
  { cat "$work/make.log"; fail "make deb failed"; }

version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
deb="$work/deb/quendaro_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb; made: $(ls "$work/deb")"

# Owner, permissions and path of every entry.
contents=$(dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | LC_ALL=C sort -k 3)
expected=$(LC_ALL=C sort -k 3 << 'LIST'
drwxr-xr-x root/root ./
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/quendaro
-rwxr-xr-x root/root ./usr/bin/quendaro-files
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/quendaro/
-rw-r--r-- root/root ./usr/share/doc/quendaro/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/quendaro/copyright
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/quendaro-files.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/quendaro.1.gz
drwxr-xr-x root/root ./usr/share/quendaro/
-rw-r--r-- root/root ./usr/share/quendaro/QUENDARO.HLP
LIST
)
[ "$contents" = "$expected" ] || {
  printf '%s\n' "$expected" > "$work/expected"
  printf '%s\n' "$contents" > "$work/contents"
  diff -u "$work/expected" "$work/contents"
  fail "the package's contents differ (- expected, + in the package)"
}

mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
cmp "$source_dir/QUENDARO.HLP" "$work/root/usr/share/quendaro/QUENDARO.HLP" ||
  fail "the packaged help file is not the repository's"
[ "$("$work/root/usr/bin/quendaro" --version)" = "quendaro $version" ] ||
  fail "quendaro --version is not $version: $("$work/root/usr/bin/quendaro" --version)"
[ "$("$work/root/usr/bin/quendaro-files" --version)" = "quendaro-files $version" ] ||
  fail "quendaro-files --version is not $version: $("$work/root/usr/bin/quendaro-files" --version)"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libical3 libtinfo6 libstdc++6; do
  case ", $depends" in
    *", $library "* | *", $library,"* | *", $library") ;;
    *) fail "Depends does not name $library: $depends" ;;
  esac
done

lintian "$deb" > "$work/lintian.log" 2>&1
status=$?
if grep -q '^[EW]: ' "$work/lintian.log" || [ "$status" -ne 0 ]; then
  cat "$work/lintian.log"
  fail "lintian reports errors or warnings (exit status $status)"
fi

for left in debian/quendaro debian/files debian/.debhelper debian/debhelper-build-stamp; do
  [ ! -e "$source_dir/$left" ] || fail "the build left $left in the checkout"
done
for left in "$source_dir"/obj-*; do
  [ ! -e "$left" ] || fail "the build left $left in the checkout"
done
ls -A "$parent" > "$work/parent.after"
# Other work may add to the parent at the same time; only package files count.
new=$(comm -13 "$work/parent.before" "$work/parent.after" | grep '^quendaro[_-]' || true)
[ -z "$new" ] || fail "the build wrote into $parent: $new"
echo "PASS"
