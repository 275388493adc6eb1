#!/usr/bin/env bash
# A firmware upgrade as a user does it, on a real X display (Xvfb with openbox)
# with real pointer and key input, against a simulated switch in the lab:
# Discover, the row, "Upgrade firmware", the image's path and the password typed,
# Start. Asserts that the switch stored the exact image and that the verdict box
# (caption "information") is the success; prints the upload's
# throughput in the real window as the switch timed it. Screenshots of each step
# are kept in <shots dir>.
#
# Then QUORIX_UPGRADE_ROUNDS (default 1, at most 9) alternating rounds of the
# real window's upload and tftp-hpa's tftp putting the same image to in.tftpd
# in sw2, unpinned and then with every side pinned to one CPU, each round with a
# fresh start of the utility; prints the medians and the ratios.
#
# Run by ctest through `scripts/lab run one --switches 2 --in host`:
#   desktop_upgrade.sh <quorix> <quorix-switch-sim> <define.ecf> <shots dir>
set -euo pipefail

quorix=$1 sim=$2 ecf=$3 shots=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=desktop.sh
source "$here/desktop.sh"
lab=${QUORIX_LAB:?run me with scripts/lab run}

password=fwpass
# The largest image 16-bit block numbers carry, as in the lab benchmark.
size=33553919
tag=upgrade
# shellcheck source=steps.sh
source "$here/steps.sh"

mkdir -p "$work/app/cfg" "$work/xdg" "$work/run" "$work/store"
chmod 700 "$work/run"
cp "$quorix" "$work/app/quorix"
cp "$ecf" "$work/app/cfg/define.ecf"
image=$work/fw.hex
head -c "$size" /dev/urandom >"$image"

xd_start_xvfb "$work" || fail "no X display"
xd_start_wm "$work" || fail "no window manager"

# The switch goes silent for its waits after the upload (1 s and 1 s) and comes back.
"$lab" exec sw1 "$sim" --ecf "$ecf" --count 1 --first-ip 10.77.1.1 --prefix 16 \
  --set password=$password --set wait-a=1 --set wait-b=1 --store "$work/store" \
  --run-seconds 900 >"$work/sim.log" 2>&1 &
simpid=$!
wait_for 50 grep -q 'simulating 1 switches' "$work/sim.log" || fail "the simulator did not start"

start_utility

# --- Discover, then the Discovery List's first row, then "Upgrade firmware".
# The switch's reply is not recorded (a record line per block would slow the
# upload down), so the row is clicked until it shows selected, Discover pressed
# again each time.
selected() {
  local x y colour
  read -r x y < <(first_discovery_row_at 4)
  colour=$(import -window root -crop "1x1+$x+$y" -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -n1)
  [ -n "$colour" ] && [ "$colour" != "#FFFFFF" ]
}
# open_upgrade_dialog <shots 0|1>: Discover until the first row shows selected,
# then "Upgrade firmware"; sets dialog and its dialog units.
open_upgrade_dialog() {
  for _ in $(seq 10); do
    xd_click_dlu 370 118 73 12
    sleep 0.5
    click_first_discovery_row
    sleep 0.2
    selected && break
  done
  selected || fail "no Discovery List row to select"
  [ "$1" = 1 ] && shot discovered
  xd_click_dlu 199 299 72 12
  dialog=$(xd_wait_window '^Firmware Upgrade$' 50) || fail "no Firmware Upgrade dialog"
  xd_units "$dialog" 245 172 nomenu || fail "Firmware Upgrade layout"
}

# upload <shots 0|1>: the path and the password typed, Start, and the image
# stored byte for byte; sets seconds, the switch's time for the upload.
upload() {
  local before line stored
  before=$(grep -c ' received ' "$work/sim.log" || true)
  open_upgrade_dialog "$1"
  # The path field shows the last upload's path: select it all first.
  xd_click_dlu 88 74 100 12
  xdotool key ctrl+a
  xdotool type --delay 10 "$image"
  xd_click_dlu 88 93 100 12
  xdotool type --delay 20 "$password"
  [ "$1" = 1 ] && shot filled
  xd_click_dlu 128 150 50 14
  # --- the upload: the state line moves, the switch stores the image
  received() { [ "$(grep -c ' received ' "$work/sim.log" || true)" -gt "$before" ]; }
  if [ "$1" = 1 ]; then
    sleep 3
    shot uploading
  fi
  wait_for 1200 received || fail "the switch received no complete image"
  line=$(grep ' received ' "$work/sim.log" | tail -n1)
  seconds=$(sed -n 's/.* bytes in \([0-9.]*\) s.*/\1/p' <<<"$line")
  [ -n "$seconds" ] || fail "the switch's log gives no duration: $line"
  stored=$work/store/02510a4d0101-fw.hex
  [ -f "$stored" ] || fail "nothing stored: $line"
  cmp -s "$image" "$stored" || fail "the stored image differs from the file"
}

mbps() { awk -v s="$size" -v t="$1" 'BEGIN { printf "%.1f", s / 1e6 / t }'; }

upload 1
note "$size bytes stored byte for byte in $seconds s: $(mbps "$seconds") MB/s in the real window"

# --- the verdict, after the 5 s wait, the switch's 2 s of silence and a pass.
# Its text cannot be read back here (no accessibility bus, and the box copies
# nothing on this platform), but the two verdicts come at different times:
# "Upgrade fail" only after 60 unanswered passes 2 s apart, so a box within
# 60 s of the upload is "Upgrade successful" (the screenshot shows it).
box=$(xd_wait_window '^information$' 600) || fail "no verdict box within 60 s: not a success"
shot verdict
note "verdict box within 60 s of the upload: Upgrade successful"
xdotool key Return
xd_wait_gone "$box" 50 || fail "Enter did not close the verdict box"

# --- measurement rounds
rounds=${QUORIX_UPGRADE_ROUNDS:-1}
[[ "$rounds" =~ ^[1-9]$ ]] || fail "QUORIX_UPGRADE_ROUNDS must be 1 to 9"
cpu=$(($(nproc) - 1))
tftpdir=$work/tftpd
mkdir -p "$tftpdir"
chmod 777 "$tftpdir"

# tftp_hpa_upload <prefix...>: tftp-hpa's client putting the image to in.tftpd
# in sw2; sets seconds (wall time of the client).
tftp_hpa_upload() {
  local server start end
  rm -f "$tftpdir/img"
  "$lab" exec sw2 "$@" in.tftpd -L -s "$tftpdir" -c -u root --address 10.77.1.2:69 &
  server=$!
  sleep 0.3
  start=$(date +%s%N)
  "$lab" exec pc "$@" timeout 60 tftp -m binary 10.77.1.2 -c put "$image" img ||
    { kill "$server"; fail "tftp-hpa's upload failed"; }
  end=$(date +%s%N)
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  [ "$(stat -c %s "$tftpdir/img")" = "$size" ] || fail "in.tftpd stored an incomplete image"
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
}

median() { tr ' ' '\n' <<<"$*" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for mode in unpinned pinned; do
  pin=()
  [ $mode = pinned ] && pin=(taskset -c "$cpu")
  [ $mode = pinned ] && { taskset -a -p -c "$cpu" "$simpid" >/dev/null || fail "cannot pin the simulator"; }
  ours=() theirs=()
  for round in $(seq "$rounds"); do
    kill "$qpid" 2>/dev/null || true
    wait "$qpid" 2>/dev/null || true
    start_utility
    [ $mode = pinned ] && { taskset -a -p -c "$cpu" "$qpid" >/dev/null || fail "cannot pin the utility"; }
    upload 0
    ours+=("$(mbps "$seconds")")
    tftp_hpa_upload "${pin[@]}"
    theirs+=("$(mbps "$seconds")")
    note "$mode, round $round: the real window ${ours[-1]} MB/s, tftp-hpa ${theirs[-1]} MB/s"
  done
  a=$(median "${ours[@]}") b=$(median "${theirs[@]}")
  note "$mode, median of $rounds: the real window $a MB/s, tftp-hpa $b MB/s, ratio $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
done
