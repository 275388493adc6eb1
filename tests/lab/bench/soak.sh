#!/usr/bin/env bash
# Long-run figures of the real window: the utility on an X display (Xvfb with
# openbox) with 256 switches in its Monitor List, loaded from monitor.cfg at
# start, for <minutes> per phase. "silent": the 256 simulated switches never
# answer, so every tick marks and logs all of them; "answering": they answer
# every poll. Prints the resident size and the CPU time used every minute, then
# the growth over the last half of each phase. Fails only when the run itself
# breaks, never on the figures.
#
# Run through `scripts/lab run one --switches 1 --in host`:
#   soak.sh <quorix> <quorix-switch-sim> <define.ecf> <minutes|default> <phase>...
# "default" takes QUORIX_SOAK_MINUTES, else 2 when QUORIX_BENCH_ROUNDS=1 (as
# under a sanitizer, where the figures mean nothing), else 3.
set -euo pipefail

quorix=$1 sim=$2 ecf=$3 minutes=$4
shift 4
if [ "$minutes" = default ]; then
  minutes=${QUORIX_SOAK_MINUTES:-$([ "${QUORIX_BENCH_ROUNDS:-}" = 1 ] && echo 2 || echo 3)}
fi
phases=("$@")
[ ${#phases[@]} -gt 0 ] || phases=(silent answering)
if ! [[ "$minutes" =~ ^[0-9]+$ ]] || [ "$minutes" -lt 2 ] || [ "$minutes" -gt 240 ]; then
  echo "soak: minutes must be 2 to 240" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")/../e2e" && pwd)
# shellcheck source=../e2e/desktop.sh
source "$here/desktop.sh"
lab=${QUORIX_LAB:?run me with scripts/lab run}

tag=soak
work=$(mktemp -d "${TMPDIR:-/tmp}/quorix-$tag.XXXXXX")
qpid="" simpid=""
cleanup() {
  local p
  for p in $qpid $simpid ${XD_WM_PID:-} ${XD_XVFB_PID:-}; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$tag: FAIL: $*" >&2
  tail -n 20 "$work"/*.log >&2 2>/dev/null || true
  exit 1
}

# monitor.cfg: 256 records of 292 bytes for 10.77.2.1 onwards (the simulator's
# addresses and MACs), each with its IP text, MAC text and address; the rest zero.
write_monitor_file() {
  local out=$1 i ip mac a b
  : >"$out"
  for i in $(seq 0 255); do
    a=$(((i + 1) / 256 + 2)) b=$(((i + 1) % 256))
    ip="10.77.$a.$b"
    mac=$(printf '02510a4d%02x%02x' "$a" "$b")
    {
      head -c 4 /dev/zero
      printf '%s' "$mac"
      head -c $((16 - ${#mac} + 99)) /dev/zero
      printf '%s' "$ip"
      head -c $((20 - ${#ip} + 85)) /dev/zero
      # ipAddress, little-endian host-order value of 10.77.a.b
      printf '%b' "\\x$(printf %02x "$b")\\x$(printf %02x "$a")\\x4d\\x0a"
      head -c 64 /dev/zero
    } >>"$out"
  done
  [ "$(stat -c %s "$out")" = $((256 * 292)) ] || fail "monitor.cfg is not 256 records"
}

mb() { awk -v k="$1" 'BEGIN { print k / 1024 }'; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null; }
# utime + stime in clock ticks
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null; }

xd_start_xvfb "$work" || fail "no X display"
xd_start_wm "$work" || fail "no window manager"
hz=$(getconf CLK_TCK)

for phase in "${phases[@]}"; do
  case "$phase" in
    silent) set_silent=(--set silent=1) ;;
    answering) set_silent=() ;;
    *) fail "unknown phase $phase (silent, answering)" ;;
  esac
  dir=$work/$phase
  mkdir -p "$dir/app/cfg" "$dir/xdg" "$dir/run"
  chmod 700 "$dir/run"
  cp "$quorix" "$dir/app/quorix"
  cp "$ecf" "$dir/app/cfg/define.ecf"
  write_monitor_file "$dir/app/cfg/monitor.cfg"

  "$lab" exec sw1 "$sim" --ecf "$ecf" --count 256 --first-ip 10.77.2.1 --prefix 16 \
    --add-addresses eth0 "${set_silent[@]}" --quiet --run-seconds $((minutes * 60 + 120)) \
    >"$work/sim-$phase.log" 2>&1 &
  simpid=$!
  "$lab" exec pc env DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb HOME="$dir" \
    XDG_CONFIG_HOME="$dir/xdg" XDG_RUNTIME_DIR="$dir/run" "$dir/app/quorix" \
    >"$work/quorix-$phase.log" 2>&1 &
  qpid=$!
  xd_wait_window '^Quorix Management Utility$' 150 >/dev/null || fail "no main window"

  echo "$tag: $phase: 256 switches, $minutes minutes, one line a minute"
  declare -a rss=()
  start_cpu=$(cpu_ticks "$qpid")
  for m in $(seq 0 "$minutes"); do
    [ "$m" = 0 ] || sleep 60
    kill -0 "$qpid" 2>/dev/null || fail "the utility ended in minute $m"
    rss[m]=$(rss_kb "$qpid")
    used=$(($(cpu_ticks "$qpid") - start_cpu))
    log=$(stat -c %s "$dir/app/cfg/syslog.log" 2>/dev/null || echo 0)
    printf '%s: %s minute %3d: resident %6.1f MB, CPU %6.2f s, syslog.log %d bytes\n' \
      "$tag" "$phase" "$m" "$(mb "${rss[$m]}")" \
      "$(awk -v u="$used" -v h="$hz" 'BEGIN { print u / h }')" "$log"
  done
  half=$((minutes / 2))
  printf '%s: %s: resident %.1f MB at minute %d, %.1f MB at minute %d: growth over the last half %+.2f MB (goal below 0.5)\n' \
    "$tag" "$phase" "$(mb "${rss[$half]}")" "$half" "$(mb "${rss[$minutes]}")" "$minutes" \
    "$(mb $((rss[minutes] - rss[half])))"
  kill "$qpid" "$simpid" 2>/dev/null || true
  wait "$qpid" "$simpid" 2>/dev/null || true
  qpid="" simpid=""
done
