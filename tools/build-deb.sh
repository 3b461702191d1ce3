#!/bin/sh
# Builds the Debian package quendaro_VERSION_ARCH.deb with dpkg-buildpackage
# and debhelper (debian/ in the repository) and leaves it in OUT_DIR.
#
#   tools/build-deb.sh SOURCE_DIR OUT_DIR [JOBS]
#
# dpkg-buildpackage works in the tree it is given and writes its results to
# that tree's parent folder. So that neither the checkout (debian/quendaro/,
# obj-*/, debian/files) nor the folder above it gets anything, the package is
# built from a copy of the tree in OUT_DIR/stage: a git checkout's tracked
# and not-ignored files (the work in progress too, without any build folder),
# anything else as it is but for build*/ and .git. The .deb, .buildinfo and
# .changes files are moved up into OUT_DIR and the copy is removed.
#
# The project's own tests do not run (nocheck; debian/rules builds without
# them). Prints the path of the package on its last line.
set -eu
source_dir=$(realpath "$1")
out_dir=$2
jobs=${3:-2}
mkdir -p "$out_dir"
out_dir=$(realpath "$out_dir")

version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
stage="$out_dir/stage"
tree="$stage/quendaro-$version"
rm -rf "$stage"
mkdir -p "$tree"

if git -C "$source_dir" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  # Tracked files deleted in the work tree are left out (tar would refuse them).
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
    tar --null -T - -cf -) | tar -C "$tree" -xf -
else
  tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$tree" -xf -
fi

(cd "$tree" &&
  DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -b --no-sign) > "$stage/build.log" 2>&1 ||
  { cat "$stage/build.log" >&2; echo "build-deb: dpkg-buildpackage failed" >&2; exit 1; }

arch=$(dpkg --print-architecture)
deb="quendaro_${version}_${arch}.deb"
for made in "$stage"/*.deb "$stage"/*.buildinfo "$stage"/*.changes; do
  [ -e "$made" ] && mv -f "$made" "$out_dir/"
done
mv -f "$stage/build.log" "$out_dir/build.log"
rm -rf "$stage"
[ -f "$out_dir/$deb" ] || { echo "build-deb: $deb was not made" >&2; exit 1; }
echo "$out_dir/$deb"
