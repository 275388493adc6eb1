#!/usr/bin/env bash
# The real window on a real X display under a flood from a hostile network:
# 256 switches, then 3,000 error replies, 1,500 switches past the 256th and
# malformed datagrams, while the boxes they raise stay open. At most one box is
# open at any time, the utility keeps running, and once the boxes are closed
# with Enter the window still answers (Discover).
#
# Run by ctest through `scripts/lab run one --switches 1 --in host`:
#   desktop_hostile.sh <quorix> <lab_flood> <define.ecf> <shots dir>
set -euo pipefail

quorix=$1 flood=$2 ecf=$3 shots=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=desktop.sh
source "$here/desktop.sh"
lab=${QUORIX_LAB:?run me with scripts/lab run}
tag=hostile
# shellcheck source=steps.sh
source "$here/steps.sh"

mkdir -p "$work/app/cfg" "$work/xdg" "$work/run"
chmod 700 "$work/run"
cp "$quorix" "$work/app/quorix"
cp "$ecf" "$work/app/cfg/define.ecf"

xd_start_xvfb "$work" || fail "no X display"
xd_start_wm "$work" || fail "no window manager"
start_utility
shot started

alive() { [ -e "/proc/$qpid" ] && ! grep -q '^[0-9]* (.*) Z' "/proc/$qpid/stat"; }
# xdotool fails when it finds none.
boxes_open() { { xdotool search --onlyvisible --name '^(Error|Information)$' 2>/dev/null || true; } | wc -l; }

"$lab" exec sw1 "$flood" --ecf "$ecf" --to 10.77.0.1 >"$work/flood.log" 2>&1 &
floodpid=$!
most=0 seen=0
# Nobody closes a box while the flood lasts: count the open ones (bounded: 60 s).
for _ in $(seq 600); do
  n=$(boxes_open)
  [ "$n" -gt "$most" ] && most=$n
  [ "$n" -gt 0 ] && seen=1
  alive || fail "the utility ended during the flood"
  kill -0 "$floodpid" 2>/dev/null || break
  sleep 0.1
done
wait "$floodpid" || fail "the flood did not run: $(cat "$work/flood.log")"
note "$(cat "$work/flood.log")"
shot flooded
[ "$seen" = 1 ] || fail "no box opened during the flood"
[ "$most" -le 1 ] || fail "$most boxes were open at once"

# Enter closes each box; the waiting ones follow one at a time (bounded).
closed=0
for _ in $(seq 400); do
  box=$({ xdotool search --onlyvisible --name '^(Error|Information)$' 2>/dev/null || true; } | head -n1)
  if [ -z "$box" ]; then
    sleep 0.5
    [ "$(boxes_open)" = 0 ] && break
    continue
  fi
  [ "$(boxes_open)" -le 1 ] || fail "$(boxes_open) boxes open at once while closing them"
  xdotool windowactivate --sync "$box" key Return 2>/dev/null || true
  xd_wait_gone "$box" 30 || fail "Enter did not close a box"
  closed=$((closed + 1))
  alive || fail "the utility ended while its boxes were closed"
done
[ "$(boxes_open)" = 0 ] || fail "boxes kept coming after the flood"
note "$closed boxes shown one after another for the flood"

# The window still answers: Discover empties the Discovery List and sends.
alive || fail "the utility ended"
xd_units "$main" 468 351 menu || fail "the main window is gone"
xd_click_dlu 370 118 73 12
sleep 0.5
alive || fail "the utility ended after Discover"
shot after
note "the utility runs on; screenshots in $shots"
