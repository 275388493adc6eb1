#!/usr/bin/env bash
# The main window's keys and ways out as a user meets them, on a real X display
# (Xvfb with openbox) with real key input, against two simulated switches of
# revision 3, one static and one on DHCP: "DHCP Refresh" follows a selection
# made with Home and End (pressed on the static switch it opens nothing and
# sends nothing); a Monitor List that differs from monitor.cfg makes Ctrl+Q
# ask "Save changes to the Monitor List?", Escape keeps the window, and the
# close box's question answered with Enter (Yes) saves the list and ends.
# Screenshots of each step are kept in <shots dir>.
#
# Run by ctest through `scripts/lab run one --switches 1 --in host`:
#   desktop_keys.sh <quorix> <quorix-switch-sim> <define.ecf> <shots dir>
set -euo pipefail

quorix=$1 sim=$2 ecf=$3 shots=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=desktop.sh
source "$here/desktop.sh"
lab=${QUORIX_LAB:?run me with scripts/lab run}

tag=keys
# shellcheck source=steps.sh
source "$here/steps.sh"

# DHCP refresh requests (command 6) the switches received.
refreshes() {
  awk '$2 == "rx" && $3 == "mgmt" && substr($7, 25, 4) == "0006"' "$work/sim.rec" | wc -l
}

# Whether window $1 has the input focus: a key pressed now goes to it.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# Another visible window of the utility than the main window, titled $1.
other_window() {
  local w
  for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
    [ "$w" != "$main" ] && echo "$w" && return 0
  done
  return 1
}

# The centre of a main-window control's dialog-unit rectangle: XD_PX, XD_PY.
main_point() {
  xd_units "$main" 468 351 menu >/dev/null || fail "main window layout"
  xd_dlu_point "$@"
}

mkdir -p "$work/app/cfg" "$work/xdg" "$work/run"
chmod 700 "$work/run"
cp "$quorix" "$work/app/quorix"
cp "$ecf" "$work/app/cfg/define.ecf"
cat >"$work/sw.cfg" <<CFG
ip=10.77.1.1 prefix=16 revision=3 ip-mode=static system="static one"
ip=10.77.1.2 prefix=16 revision=3 ip-mode=dhcp system="dhcp one" dhcp-pool=10.77.5.1-10.77.5.9
CFG

xd_start_xvfb "$work" || fail "no X display"
xd_start_wm "$work" || fail "no window manager"

"$lab" exec sw1 "$sim" --ecf "$ecf" --config "$work/sw.cfg" --add-addresses eth0 \
  --record "$work/sim.rec" --run-seconds 200 >"$work/sim.log" 2>&1 &
simpid=$!
wait_for 50 grep -q "simulating 2 switches" "$work/sim.log" || fail "the simulator did not start"

start_utility
xdotool key --window "$main" F5
answered() { [ "$(awk '$2 == "tx" && $3 == "mgmt"' "$work/sim.rec" | wc -l)" -ge 2 ]; }
wait_for 50 answered || fail "the switches did not answer F5"
sleep 0.5
shot discovered

# --- a click on the first row, then Home and End: the button follows each
xd_units "$main" 468 351 menu >/dev/null || fail "main window layout"
xd_click $((XD_X + (26 * bx + 2) / 4 + 60)) $((XD_Y + XD_MB + (15 * by + 4) / 8 + 2 + row + row / 2))
sleep 0.3
press_dhcp_refresh() {
  main_point 368 299 73 12
  xd_click "$XD_PX" "$XD_PY"
}
# answer <box> <key>: presses the key once, when the box has the input focus
# (before that it would go to the window the box blocks).
answer() {
  wait_for 50 has_focus "$1" || fail "the box did not get the focus"
  xdotool key "$2"
}
opened=0
for key in Home End; do
  xdotool key "$key"
  sleep 0.3
  shot "after-$key"
  press_dhcp_refresh
  if dialog=$(wait_for 20 other_window '^DHCP Refresh$'); then
    opened=$((opened + 1))
    shot "dhcp-refresh-after-$key"
    answer "$dialog" Escape
    xd_wait_gone "$dialog" 50 || fail "Escape did not close the DHCP Refresh dialog"
  fi
done
[ "$opened" = 1 ] || fail "DHCP Refresh opened its dialog for $opened of the two switches chosen with Home and End, not for the DHCP one only"
sleep 0.5
[ "$(refreshes)" = 0 ] || fail "a DHCP refresh was sent"
note "DHCP Refresh followed Home and End: enabled for the DHCP switch only, nothing sent"

# --- a switch added to the Monitor List: Ctrl+Q asks, Escape keeps the window
xdotool key Home
main_point 179 136 72 12
xd_click "$XD_PX" "$XD_PY"
sleep 0.5
shot added
# Through the server to the focused window, as typed: sent with --window, xdotool
# sends each event by XTEST while the window has the focus and as a synthetic
# event once it has not, so the box opened by the press left Ctrl held down in
# the server, and the Escape below arrived as Ctrl+Escape.
wait_for 50 has_focus "$main" || fail "the main window has no focus"
xdotool key ctrl+q
question=$(wait_for 50 other_window '^Quorix Management Utility$') || fail "Ctrl+Q asked nothing"
shot save-question
answer "$question" Escape
xd_wait_gone "$question" 50 || fail "Escape did not answer the question"
sleep 0.5
utility_ended && fail "Cancel ended the utility"
[ ! -e "$work/app/cfg/monitor.cfg" ] || fail "Cancel saved the Monitor List"

# --- the close box asks again; Enter is Yes: saved, then ended
read -r _ _ top _ < <(xprop -id "$main" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
xd_geometry "$frame" || fail "no window frame"
xd_click $((XD_X + XD_W - 11)) $((XD_Y + top / 2))
question=$(wait_for 50 other_window '^Quorix Management Utility$') || fail "the close box asked nothing"
answer "$question" Return
wait_for 100 utility_ended || fail "Yes did not end the utility"
wait "$qpid" || fail "the utility exited with an error"
qpid=""
[ "$(stat -c %s "$work/app/cfg/monitor.cfg" 2>/dev/null)" = 292 ] || fail "Yes did not save the one monitored switch"
note "Ctrl+Q and the close box asked to save the changed Monitor List; Cancel kept it open, Yes saved it"
