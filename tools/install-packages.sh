#!/bin/sh
# Installs the named Debian packages that dpkg does not list as installed.
# Nothing is fetched when all are there. Needs root (or sudo) only then.
set -eu
missing=
for package in "$@"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  case "$status" in
    *" installed") ;;
    *) missing="$missing $package" ;;
  esac
done
[ -z "$missing" ] && exit 0
echo "installing missing Debian packages:$missing" >&2
if [ "$(id -u)" -eq 0 ]; then run=; else run=sudo; fi
export DEBIAN_FRONTEND=noninteractive
# A fresh machine may have no package lists yet; an old list may name
# versions that are gone, so the lists are brought up to date first.
$run apt-get update -qq
# shellcheck disable=SC2086
$run apt-get install -y -qq --no-install-recommends $missing
