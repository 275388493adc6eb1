#!/usr/bin/env bash
# The packaged service and the users of its PC, in the lab's PC namespace:
# quorix-cli serve run as the service's system user in its runtime folder, as
# the unit starts it (systemd does not boot here); a member of its group whose
# discover and poll go through it, whichever starts first; a user outside the
# group told how to join; one past the folder's mode refused by the service; a
# user in another namespace never sent to this one's service.
#   service_lab.sh <quorix-cli> <quorix-switch-sim> <define.ecf>
set -euo pipefail
cli=$1 sim=$2 ecf=$3

fail() {
  echo "service_lab: FAIL: $*" >&2
  exit 1
}
say() { echo "service_lab: $*"; }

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

"$QUORIX_LAB" exec sw1 "$sim" --ecf "$ecf" --count 4 --first-ip 10.77.1.1 --prefix 16 \
  --add-addresses eth0 --quiet --run-seconds 240 &
sim_pid=$!
for _ in $(seq 100); do
  [ "$("$QUORIX_LAB" exec sw1 ip -4 -o addr show dev eth0 | wc -l)" -ge 4 ] && break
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
owner_of_port() {
  # The uid that holds the base port + 2's neighbours: whose sockets the switches answer.
  awk 'NR > 1 {print $8}' /proc/net/udp | sort -u | tr '\n' ' '
}

# A member's commands while the service owns: the switches answer through it.
discover_through() {
  local r
  r=$(member discover --expect 4 --wait 10 --format csv --fields ip --no-header 2>"$work/err") ||
    fail "$1: discover: $(cat "$work/err")"
  r=$(tr -d '\r' <<<"$r")
  [ "$(sort <<<"$r" | tr '\n' ' ')" = "10.77.1.1 10.77.1.2 10.77.1.3 10.77.1.4 " ] ||
    fail "$1: discover listed: $r"
  r=$(member poll --once 10.77.1.2 10.77.1.4 --format csv --no-header 2>"$work/err") ||
    fail "$1: poll: $(cat "$work/err")"
  [ "$(grep -c . <<<"$r")" = 2 ] || fail "$1: poll printed: $r"
  [ -s "$work/err" ] && fail "$1: poll said on stderr: $(cat "$work/err")"
  say "$1: a member's discover found 4 switches and its poll 2, through the service"
}

# 1. The service first.
start_service
socket=$(ls "$work"/run/quorix/*.sock)
[ "$(stat -c '%a %U %G' "$socket")" = "660 quorix quorix" ] ||
  fail "the socket is $(stat -c '%a %U %G' "$socket")"
discover_through "service first"
# The ports are the service's alone: no member's socket bound them.
udp_uids=$(owner_of_port)
[ "$udp_uids" = "61990 " ] || fail "UDP sockets of uids $udp_uids"

# A member's serve beside it: a client too, its metrics from the service's answers.
as_argv qxmember "$work/qxmember/quorix-cli" serve --listen 127.0.0.1:19564 --target 10.77.1.2 \
  --interval 1
"${argv[@]}" >/dev/null 2>"$work/member-serve.err" &
watch_pid=$!
metrics=
for _ in $(seq 50); do
  sleep 0.2
  kill -0 "$watch_pid" 2>/dev/null || fail "a member's serve ended: $(cat "$work/member-serve.err")"
  metrics=$( (exec 3<>/dev/tcp/127.0.0.1/19564 && printf 'GET /metrics HTTP/1.0\r\n\r\n' >&3 &&
    timeout 5 cat <&3) 2>/dev/null || true)
  grep -q '^quorix_switch_up{.*ip="10.77.1.2".*} 1' <<<"$metrics" && break
done
grep -q '^quorix_switch_up{.*ip="10.77.1.2".*} 1' <<<"$metrics" ||
  fail "a member's serve beside the service: $(grep quorix_switch_up <<<"$metrics")"
kill "$watch_pid"
wait "$watch_pid" || true
say "a member's serve beside the service: 10.77.1.2 up in its /metrics"

# 2. A user outside the group: the message, no socket error, exit 1.
set +e
out=$(as qxother "$work/qxother/quorix-cli" discover --wait 1 2>&1)
status=$?
set -e
[ "$status" = 1 ] || fail "the outsider's discover ended $status: $out"
grep -qF 'members of the group quorix' <<<"$out" || fail "the outsider was told: $out"
grep -qF 'sudo adduser $USER quorix, then log out and in again' <<<"$out" ||
  fail "the outsider was not told how to join: $out"
grep -qiE 'socket|errorcode|permission denied' <<<"$out" && fail "the outsider saw: $out"
say "outsider: $out"

# 3. An outsider past the folder's and socket's mode (CAP_DAC_OVERRIDE) is refused
#    by the service itself: no welcome, so nothing of the switches.
set +e
out=$(setpriv --reuid=qxother --regid=qxother --init-groups --inh-caps=+dac_override \
  --ambient-caps=+dac_override --reset-env -- env HOME="$work/qxother/home" \
  XDG_RUNTIME_DIR="$work/qxother/run" QUORIX_TEST_RUNDIR="$work/run" \
  "$work/qxother/quorix-cli" discover --wait 1 --format csv --no-header 2>&1)
status=$?
set -e
[ "$status" != 0 ] || fail "an outsider past the folder was served: $out"
grep -q '10\.77\.1\.' <<<"$out" && fail "an outsider past the folder got the switches: $out"
say "outsider past the folder's mode refused ($status): $out"

# 4. Another namespace does not find this one's service: a fresh one, loopback only.
set +e
out=$(unshare -n setpriv --reuid=qxother --regid=qxother --init-groups --reset-env -- \
  env HOME="$work/qxother/home" XDG_RUNTIME_DIR="$work/qxother/run" \
  QUORIX_TEST_RUNDIR="$work/run" "$work/qxother/quorix-cli" discover --wait 0.5 2>&1)
set -e
grep -q 'group quorix' <<<"$out" && fail "another namespace was sent to this one's service: $out"
say "another namespace owns its own ports"

# 5. The service ended under a member's poll --watch: the member goes on as owner.
as_argv qxmember "$work/qxmember/quorix-cli" poll --watch 10.77.1.3 --interval 0.5 --for 8 \
  --format csv --no-header
"${argv[@]}" >"$work/watch.out" 2>"$work/watch.err" &
watch_pid=$!
sleep 2
stop_service
wait "$watch_pid" || fail "poll --watch beside a service that ended: $(cat "$work/watch.err")"
grep -q 'not alive\|down' "$work/watch.out" && fail "the switch went down when the service ended: $(cat "$work/watch.out")"
say "poll --watch went on after the service ended: $(tr '\n' '|' <"$work/watch.out")"

# 6. A member's command first, then the service: while the member owns, the
#    service says whose the ports are and ends (systemd starts it again); after,
#    it owns and the member's commands go through it.
as_argv qxmember "$work/qxmember/quorix-cli" poll --watch 10.77.1.3 --interval 0.5 --for 4
"${argv[@]}" >/dev/null 2>&1 &
watch_pid=$!
sleep 1
service_argv
timeout 20 "${argv[@]}" >/dev/null 2>"$work/early.err" && fail "the service ran beside a member's owner"
say "the service beside a member's owner: $(tail -1 "$work/early.err")"
wait "$watch_pid" || true
start_service
discover_through "member first"
stop_service
say "ok"
