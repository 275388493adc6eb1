#!/usr/bin/env bash
# Driver of net_lab_sim_burst: the simulator's 256 switches in sw1, the PC side
# in pc; then the simulator's record must show exactly one broadcast and one
# multicast request per run (the PC has one interface).
set -euo pipefail
sim=$1 pcside=$2
work=$(mktemp -d)
trap 'kill "$simpid" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
"$QUORIX_LAB" exec sw1 "$sim" --protocol-id 7A3E51C4 --base-port 20000 --group 239.255.77.1 \
  --count 256 --first-ip 10.77.2.1 --prefix 16 --add-addresses eth0 \
  --record "$work/sim.rec" --run-seconds 120 --quiet &
simpid=$!
# Ready when its 256 addresses are on sw1's interface.
for _ in $(seq 200); do
  n=$("$QUORIX_LAB" exec sw1 ip -4 -o addr show dev eth0 | wc -l)
  [ "$n" -gt 256 ] && [ -e "$work/sim.rec" ] && break
  sleep 0.1
done
sleep 1
"$QUORIX_LAB" exec pc "$pcside"
requests=$(awk '$2 == "rx" && $3 == "mgmt"' "$work/sim.rec" | wc -l)
echo "simulator received $requests requests (expected 40: 20 runs x one broadcast and one multicast)"
[ "$requests" -eq 40 ]
