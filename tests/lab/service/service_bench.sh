#!/usr/bin/env bash
# Figures, not a check of speed: a group member's discover and poll --once of
# 512 switches through the service, and the same member's alone as the owner.
#   service_bench.sh <quorix-cli> <quorix-switch-sim> <define.ecf>
set -euo pipefail
cli=$1 sim=$2 ecf=$3
name=service_bench switches=512
# shellcheck source-path=SCRIPTDIR source=service_users.sh
source "$(dirname "$0")/service_users.sh"

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
measure() {
  local face=$1 start end found
  start=$(now)
  found=$(member discover --expect "$switches" --wait 30 --format csv --fields ip --no-header |
    tr -d '\r') || fail "$face: discover found $(grep -c . <<<"$found") of $switches"
  end=$(now)
  say "$face: discover of $(grep -c . <<<"$found") switches: $(seconds "$start" "$end") s"
  mapfile -t addresses <<<"$found"
  start=$(now)
  polled=$(member poll --once "${addresses[@]}" --wait 10 --format csv --no-header) ||
    fail "$face: poll --once: $(grep -c . <<<"$polled") of $switches answered"
  end=$(now)
  say "$face: poll --once of $(grep -c . <<<"$polled") switches: $(seconds "$start" "$end") s"
}
start_service
measure "through the service"
stop_service
measure "alone, as the owner"
