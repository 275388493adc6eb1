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
name=service_lab switches=4
# shellcheck source-path=SCRIPTDIR source=service_users.sh
source "$(dirname "$0")/service_users.sh"

owner_of_port() {
  # The uids of this namespace's UDP sockets: whose the switches answer.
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

# A member's serve beside it, in a user unit with a runtime folder of its own:
# a client too, its metrics from the service's answers.
as_argv qxmember RUNTIME_DIRECTORY="$work/qxmember/run" "$work/qxmember/quorix-cli" serve \
  --listen 127.0.0.1:19564 --target 10.77.1.2 --interval 1
"${argv[@]}" >/dev/null 2>"$work/member-serve.err" &
watch_pid=$!
# A switch's series carry its MAC or address as `switch`; its info names the address.
up_at_10_77_1_2() {
  local id
  id=$(sed -n 's/^quorix_switch_info{switch="\([^"]*\)".*ip="10\.77\.1\.2".*/\1/p' <<<"$metrics")
  [ -n "$id" ] && grep -qF "quorix_switch_up{switch=\"$id\"} 1" <<<"$metrics"
}
metrics=
for _ in $(seq 150); do
  sleep 0.2
  kill -0 "$watch_pid" 2>/dev/null || fail "a member's serve ended: $(cat "$work/member-serve.err")"
  metrics=$( (exec 3<>/dev/tcp/127.0.0.1/19564 && printf 'GET /metrics HTTP/1.0\r\n\r\n' >&3 &&
    timeout 5 cat <&3) 2>/dev/null || true)
  up_at_10_77_1_2 && break
done
up_at_10_77_1_2 ||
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
# shellcheck disable=SC2016  # the words as printed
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
as_argv qxmember "$work/qxmember/quorix-cli" poll --watch 10.77.1.3 --interval 0.5 --for 12 \
  --format csv --no-header
"${argv[@]}" >"$work/watch.out" 2>"$work/watch.err" &
watch_pid=$!
# Its first row: it polls through the service before the service ends.
for _ in $(seq 100); do
  grep -q '10\.77\.1\.3' "$work/watch.out" && break
  kill -0 "$watch_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q '10\.77\.1\.3' "$work/watch.out" ||
  fail "poll --watch through the service printed no row: $(cat "$work/watch.out" "$work/watch.err")"
stop_service
# It prints changes alone: that it goes on shows as the ports and socket becoming its own.
member_socket="$work/qxmember/run/quorix/net-$(stat -L -c %i /proc/self/ns/net).sock"
for _ in $(seq 100); do
  [ -S "$member_socket" ] && [ "$(owner_of_port)" = "61991 " ] && break
  kill -0 "$watch_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -S "$member_socket" ] || [ "$(owner_of_port)" != "61991 " ]; then
  fail "poll --watch did not own the ports after the service ended (UDP uids $(owner_of_port)):" \
    "$(cat "$work/watch.err")"
fi
wait "$watch_pid" || fail "poll --watch beside a service that ended: $(cat "$work/watch.err")"
rows=$(tr -d '\r' <"$work/watch.out")
[ "$(grep -c '^[^,]*,10\.77\.1\.3,.*,alive$' <<<"$rows")" = "$(grep -c . <<<"$rows")" ] ||
  fail "poll --watch printed other rows: $(cat "$work/watch.out")"
grep -q 'not alive\|down' "$work/watch.out" && fail "the switch went down when the service ended: $(cat "$work/watch.out")"
say "poll --watch went on after the service ended: $(tr '\n' '|' <"$work/watch.out")"

# 6. A member's command first, then the service: while the member owns, the
#    service says whose the ports are and ends (systemd starts it again); after,
#    it owns and the member's commands go through it.
as_argv qxmember "$work/qxmember/quorix-cli" poll --watch 10.77.1.3 --interval 0.5 --for 60
"${argv[@]}" >/dev/null 2>"$work/member.err" &
watch_pid=$!
# The member owns once its socket is there: it binds the ports first.
for _ in $(seq 100); do
  [ -S "$member_socket" ] && break
  kill -0 "$watch_pid" 2>/dev/null || fail "the member's poll ended: $(cat "$work/member.err")"
  sleep 0.1
done
[ -S "$member_socket" ] || fail "the member made no socket: $(cat "$work/member.err")"
service_argv
set +e
timeout 20 "${argv[@]}" >/dev/null 2>"$work/early.err"
status=$?
set -e
[ "$status" != 0 ] || fail "the service ran beside a member's owner"
[ "$status" != 124 ] || fail "the service neither owned nor ended beside a member's owner"
grep -qF "held by another user's program (uid 61991" "$work/early.err" ||
  fail "the service beside a member's owner ended $status: $(cat "$work/early.err")"
say "the service beside a member's owner ended $status: $(tail -1 "$work/early.err")"
kill "$watch_pid" 2>/dev/null || true
wait "$watch_pid" || true
watch_pid=
start_service
discover_through "member first"
stop_service
say "ok"
