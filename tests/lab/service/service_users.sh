# shellcheck shell=bash disable=SC2154  # name, cli, sim, ecf, switches: the sourcing script's
# The lab's PC with the packaged service's users, sourced by the service's lab
# scripts after they set name, cli, sim, ecf and switches: the simulator's
# switches from 10.77.1.1, the users quorix (the service's), qxmember (in its
# group) and qxother (not), each with a copy of the program, and the service's
# runtime folder as systemd makes it (0750, quorix:quorix) under a stand-in for /run.
# Gives as/as_argv, member, start_service and stop_service.
fail() {
  echo "$name: FAIL: $*" >&2
  exit 1
}
say() { echo "$name: $*"; }

# The users live in this test's own mount namespace (ip netns exec made one):
# copies of passwd and group name them; the machine's files are never changed.
[ "$(readlink /proc/self/ns/mnt)" != "$(readlink /proc/1/ns/mnt)" ] ||
  fail "not in a mount namespace of its own"
work=$(mktemp -d)
chmod 0755 "$work"
service_pid=
cleanup() {
  for pid in $service_pid ${watch_pid:-} ${sim_pid:-}; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  umount /etc/passwd /etc/group 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp /etc/passwd "$work/passwd"
cp /etc/group "$work/group"
cat >>"$work/passwd" <<'USERS'
quorix:x:61990:61990:Quorix switch monitor:/nonexistent:/usr/sbin/nologin
qxmember:x:61991:61991::/nonexistent:/usr/sbin/nologin
qxother:x:61992:61992::/nonexistent:/usr/sbin/nologin
USERS
cat >>"$work/group" <<'GROUPS'
quorix:x:61990:qxmember
qxmember:x:61991:
qxother:x:61992:
GROUPS
mount --bind "$work/passwd" /etc/passwd
mount --bind "$work/group" /etc/group
[ "$(getent group quorix)" = quorix:x:61990:qxmember ] || fail "the test's group file is not read"

# Each user's own copy of the program with its cfg/ (its log goes there), home
# and runtime folder; the service's runtime folder as systemd makes it.
for user in quorix qxmember qxother; do
  mkdir -p "$work/$user/cfg" "$work/$user/home" "$work/$user/run"
  cp "$cli" "$work/$user/quorix-cli"
  cp "$ecf" "$work/$user/cfg/define.ecf"
  chmod 0700 "$work/$user/run"
  chown -R "$user:$user" "$work/$user"
done
mkdir -p "$work/run/quorix"
chown quorix:quorix "$work/run/quorix"
chmod 0750 "$work/run/quorix"

# as_argv <user> <cmd...>: argv, the user's process as a login gives it (its
# groups from the group file), with the test's stand-in for /run; a process
# started from it in the background is the program itself, to be signalled.
as_argv() {
  local user=$1
  shift
  argv=(setpriv --reuid="$user" --regid="$user" --init-groups --reset-env -- env
    HOME="$work/$user/home" XDG_RUNTIME_DIR="$work/$user/run" QUORIX_TEST_RUNDIR="$work/run" "$@")
}
as() {
  as_argv "$@"
  "${argv[@]}"
}
port=19563
member() { as qxmember "$work/qxmember/quorix-cli" "$@"; }
service_argv() {
  # As the unit runs it: its user and group, RUNTIME_DIRECTORY from RuntimeDirectory=.
  as_argv quorix RUNTIME_DIRECTORY="$work/run/quorix" XDG_CONFIG_HOME="$work/quorix/home" \
    "$work/quorix/quorix-cli" serve --listen "127.0.0.1:$port" --target 10.77.1.1
}

"$QUORIX_LAB" exec sw1 "$sim" --ecf "$ecf" --count "$switches" --first-ip 10.77.1.1 --prefix 16 \
  --add-addresses eth0 --quiet --run-seconds 600 &
sim_pid=$!
for _ in $(seq 200); do
  [ "$("$QUORIX_LAB" exec sw1 ip -4 -o addr show dev eth0 | wc -l)" -ge "$switches" ] && break
  sleep 0.1
done

start_service() {
  service_argv
  "${argv[@]}" >"$work/service.out" 2>"$work/service.err" &
  service_pid=$!
  for _ in $(seq 100); do
    [ -S "$work/run/quorix/net-$(stat -L -c %i /proc/self/ns/net).sock" ] && return 0
    kill -0 "$service_pid" 2>/dev/null || fail "the service ended: $(cat "$work/service.err")"
    sleep 0.1
  done
  fail "the service made no socket: $(cat "$work/service.err")"
}
stop_service() {
  kill "$service_pid" || fail "the service had ended: $(cat "$work/service.err")"
  wait "$service_pid" || true
  service_pid=
}
