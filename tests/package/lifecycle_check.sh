#!/usr/bin/env bash
# The package's life on a Debian 12 system: its dependencies first, then install
# (the group and user made), an admin's enable, an upgrade (the enable kept), a
# removal (the unit masked, the conffile kept) and a purge, after which the
# files under /etc, /run and /var/lib and dpkg's lists are what they were before
# the install, the user and group alone staying as Debian's packages leave theirs.
# It changes the system it runs on: run it in a root of its own, e.g.
#   ../shared/tools/fresh-root 'QUORIX_THROWAWAY_ROOT=1 main/tests/package/lifecycle_check.sh DEB'
#   lifecycle_check.sh <quorix_*.deb>
set -euo pipefail
deb=$(realpath "$1")

fail() {
  echo "lifecycle: FAIL: $*" >&2
  exit 1
}
say() { echo "lifecycle: $*"; }
[ "${QUORIX_THROWAWAY_ROOT:-}" = 1 ] || fail "changes this system: set QUORIX_THROWAWAY_ROOT=1 in a root of its own"
[ "$(id -u)" = 0 ] || fail "needs root"

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get satisfy -y -qq "$(dpkg-deb -f "$deb" Depends)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
snapshot() {
  find /etc /run /var/lib -xdev -path /var/lib/apt/lists -prune -o -print | sort >"$work/$1.files"
  dpkg-query -W -f '${Package} ${Status}\n' | sort >"$work/$1.packages"
}
same_as_before() {
  snapshot "$1"
  diff "$work/before.files" "$work/$1.files" >"$work/$1.diff" ||
    fail "$1 left these behind (+) or took them (-): $(grep '^[<>]' "$work/$1.diff")"
  diff "$work/before.packages" "$work/$1.packages" >/dev/null ||
    fail "$1 left dpkg's list changed: $(diff "$work/before.packages" "$work/$1.packages")"
}
snapshot before

dpkg -i "$deb" >/dev/null
getent group quorix >/dev/null || fail "no group quorix after the install"
[ "$(getent passwd quorix | cut -d: -f4)" = "$(getent group quorix | cut -d: -f3)" ] ||
  fail "the user quorix is not in its group: $(getent passwd quorix)"
[ -L /etc/systemd/system/multi-user.target.wants/quorix-serve.service ] &&
  fail "the install enabled the service"
say "installed: $(getent passwd quorix), $(getent group quorix); the service not enabled"

# The admin enables it; the service ran and kept state (as StateDirectory= makes it).
systemctl enable quorix-serve.service 2>/dev/null
install -d -o quorix -g quorix -m 0700 /var/lib/quorix/quorix/cfg
echo 10.77.1.1 >/var/lib/quorix/quorix/cfg/monitor.cfg
echo 'QUORIX_SERVE_OPTIONS="--discover-every 60"' >/etc/quorix/serve.conf
dpkg -i --force-confold "$deb" >/dev/null
[ -L /etc/systemd/system/multi-user.target.wants/quorix-serve.service ] ||
  fail "the upgrade dropped the admin's enable"
grep -q discover-every /etc/quorix/serve.conf || fail "the upgrade replaced the admin's serve.conf"
say "upgraded: the enable and serve.conf kept"

dpkg -r quorix >/dev/null
[ -e /lib/systemd/system/quorix-serve.service ] && fail "the unit stayed after the removal"
[ "$(readlink /etc/systemd/system/quorix-serve.service)" = /dev/null ] ||
  fail "the removal did not mask the service"
[ -f /etc/quorix/serve.conf ] || fail "the removal took the conffile"
say "removed: the unit masked, serve.conf kept"

dpkg -P quorix >/dev/null
getent group quorix >/dev/null || fail "the purge took the group"
same_as_before purge
[ -z "$(dpkg-query -W -f '${Status}' quorix 2>/dev/null)" ] || fail "dpkg still lists quorix"
say "purged: /etc, /run and /var/lib as before the install ($(wc -l <"$work/before.files") paths), dpkg's list too"

# Once more from nothing: the group already there, the install and purge as clean.
dpkg -i "$deb" >/dev/null
dpkg -P quorix >/dev/null
same_as_before reinstall
say "ok"
