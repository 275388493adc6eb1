#!/usr/bin/env bash
# The utility as a user meets it, on a real X display (Xvfb with openbox) with
# real pointer and key input, against simulated switches in the lab: Discover,
# Add to Monitor List, File > "Monitor save", Configure settings with a new
# system name and the password, "Set Successful", a second discovery showing the
# new name, and the window's close box. Asserts on what the user and the switch
# see: the saved monitor.cfg, the datagrams the simulator received and sent, the
# message box's caption. A screenshot of every step is kept in
# <shots dir> for a person to look at.
#
# Run by ctest through `scripts/lab run one --switches 1 --in host`:
#   desktop_e2e.sh <quorix> <quorix-switch-sim> <define.ecf> <shots dir>
set -euo pipefail

quorix=$1 sim=$2 ecf=$3 shots=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=desktop.sh
source "$here/desktop.sh"
lab=${QUORIX_LAB:?run me with scripts/lab run}

new_name=E2E-Renamed
password=e2epass
tag=e2e
# shellcheck source=steps.sh
source "$here/steps.sh"

# Hex payloads of management datagrams in the simulator's record: direction,
# command or reply code; prints "<source> <hex>" per datagram.
datagrams() {
  local code
  code=$(printf '%04x' "$2")
  awk -v d="$1" -v c="$code" '$2 == d && $3 == "mgmt" && substr($7, 25, 4) == c {print $4, $7}' \
    "$work/sim.rec"
}

# The text of the first option of a type in a datagram's hex (options follow the
# 40-byte header: type, total length, value; big-endian).
option_text() {
  local hex=$1 want=$2 pos=80 type len
  while [ $((pos + 8)) -le ${#hex} ]; do
    type=$((16#${hex:pos:4}))
    len=$((16#${hex:pos+4:4}))
    [ "$len" -ge 4 ] || return 1
    if [ "$type" = "$want" ]; then
      printf '%b' "$(sed 's/../\\x&/g' <<<"${hex:pos+8:(len-4)*2}")" | tr -d '\0'
      return 0
    fi
    pos=$((pos + len * 2))
  done
  return 1
}

# A field of monitor.cfg: record, offset, width; the text up to its terminator.
record_text() {
  dd if="$1" bs=1 skip=$(($2 * 292 + $3)) count="$4" status=none | tr '\0' '\n' | head -n1
}

# --- the lab: two switches on the switch node, the utility in the PC namespace
cat >"$work/switches.cfg" <<EOF
ip=10.77.1.1 prefix=16 mac=02:51:0a:4d:01:01 revision=2 password=$password system="Edge-1" location="Rack 1"
ip=10.77.1.2 prefix=16 mac=02:51:0a:4d:01:02 revision=3 settable=1-10,22,33 password=$password system="Edge-2" location="Rack 2"
EOF
mkdir -p "$work/app/cfg" "$work/xdg" "$work/run"
chmod 700 "$work/run"
cp "$quorix" "$work/app/quorix"
cp "$ecf" "$work/app/cfg/define.ecf"

xd_start_xvfb "$work" || fail "no X display"
xd_start_wm "$work" || fail "no window manager"
note "display $DISPLAY"

"$lab" exec sw1 "$sim" --ecf "$ecf" --config "$work/switches.cfg" --add-addresses eth0 \
  --record "$work/sim.rec" --run-seconds 240 >"$work/sim.log" 2>&1 &
simpid=$!
wait_for 50 grep -q 'simulating 2 switches' "$work/sim.log" || fail "the simulator did not start"

start_utility
note "main window $main at $XD_X,$XD_Y; dialog units ${bx}x$by; menu bar $XD_MB px"
shot started

# --- Discover: both switches answer
xd_click_dlu 370 118 73 12
replies() { [ "$(datagrams tx 2 | wc -l)" -ge 2 ]; }
wait_for 50 replies || fail "no discovery replies in the simulator's record"
sleep 0.5
shot discovered

# --- the first Discovery List row, then "Add to Monitor List"
click_first_discovery_row
shot row-selected
xd_click_dlu 179 136 72 12
sleep 0.3
shot added-to-monitor-list

# --- File > "Monitor save" with the mouse: the File title, then the first item
# of its popup (four items: Monitor save, Monitor save as, Monitor load, Exit).
xd_units "$main" 468 351 menu
xd_click $((XD_X + 3 * bx)) $((XD_Y + XD_MB / 2))
popup_window() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$qpid" 2>/dev/null); do
    [ "$w" = "$main" ] && continue
    xd_geometry "$w" && [ "$XD_H" -gt 20 ] && [ "$XD_W" -gt 20 ] && popup=$w && return 0
  done
  return 1
}
popup=""
wait_for 30 popup_window || fail "the File menu did not open"
xd_geometry "$popup"
shot file-menu
xd_click $((XD_X + XD_W / 2)) $((XD_Y + XD_H / 8))
monitor_cfg=$work/app/cfg/monitor.cfg
wait_for 50 test -s "$monitor_cfg" || fail "File > Monitor save wrote no monitor.cfg"
sleep 0.3
size=$(stat -c %s "$monitor_cfg")
[ "$size" = 292 ] || fail "monitor.cfg holds $size bytes, not one 292-byte record"
mac=$(record_text "$monitor_cfg" 0 4 16)
ip=$(record_text "$monitor_cfg" 0 119 20)
case "$mac $ip" in
  "02510a4d0101 10.77.1.1" | "02510a4d0102 10.77.1.2") ;;
  *) fail "monitor.cfg record is '$mac' '$ip', not a simulated switch" ;;
esac
zeros=$(dd if="$monitor_cfg" bs=1 skip=179 count=21 status=none | tr -d '\0' | wc -c)
[ "$zeros" = 0 ] || fail "monitor.cfg carries a password"
note "monitor.cfg: $mac $ip, password field zero"

# --- the Monitor List row, then "Configure settings"
xd_units "$main" 468 351 menu
xd_click $((XD_X + (26 * bx + 2) / 4 + 60)) $((XD_Y + XD_MB + (159 * by + 4) / 8 + 2 + row + row / 2))
xd_click_dlu 26 299 72 12
dialog=$(xd_wait_window '^Configuration setting$' 50) || fail "no Configuration setting dialog"
xd_units "$dialog" 398 127 nomenu || fail "Configuration setting layout"
[ "$XD_BX $XD_BY" = "$bx $by" ] || fail "dialog units ${XD_BX}x$XD_BY differ from the main window's"
xd_click_dlu 212 8 90 13
xdotool key ctrl+a
xdotool type --delay 40 "$new_name"
xd_click_dlu 212 59 90 13
xdotool type --delay 40 "$password"
shot configuration-filled
xd_click_dlu 270 104 56 15
xd_wait_gone "$dialog" 50 || fail "the dialog stayed open after Set"

# --- the verdict: a box captioned "Information" saying "Set Successful"
info=$(xd_wait_window '^Information$' 50) || fail "no Information box"
shot set-successful
# A message box copies its caption and text with Ctrl+C.
# Its text is in the screenshot; X shows its caption. The box only opens on
# the switch's success reply (checked on the wire below).
xdotool key Return
xd_wait_gone "$info" 50 || fail "Enter did not close the Information box"
note "Information box shown and closed with Enter"

# --- what the switch received: command 7 (from the Monitor List, by unicast)
# to its MAC, with option 2 the new name and option 9 the password typed
request=$(datagrams rx 7 | tail -n1 | cut -d' ' -f2)
[ -n "$request" ] || fail "the simulator received no change request with command 7"
[ "${request:8:12}" = "$mac" ] || fail "the change request targets ${request:8:12}, not $mac"
[ "$(option_text "$request" 2)" = "$new_name" ] || fail "option 2 is '$(option_text "$request" 2)'"
[ "$(option_text "$request" 9)" = "$password" ] || fail "option 9 is not the password typed"
answer=$(datagrams tx 8 | tail -n1 | cut -d' ' -f2)
[ "${answer:30:2}" = 00 ] || fail "the switch answered the change with result ${answer:30:2}"

# --- Discover again: the switch now answers with its new name
xd_units "$main" 468 351 menu
before=$(datagrams tx 2 | wc -l)
xd_click_dlu 370 118 73 12
renamed() {
  local src hex
  while read -r src hex; do
    [ "${src%%:*}" = "$ip" ] && [ "$(option_text "$hex" 2)" = "$new_name" ] && return 0
  done < <(datagrams tx 2 | tail -n +$((before + 1)))
  return 1
}
wait_for 50 renamed || fail "the switch does not answer discovery with the new name"
sleep 0.5
shot rediscovered

# --- the window's close box (openbox's title bar, top right): the utility ends
close_by_close_box
status=0
wait "$qpid" || status=$?
qpid=""
shot closed
[ "$status" = 0 ] || fail "the utility exited with status $status"
note "closed by the close box; screenshots in $shots"
