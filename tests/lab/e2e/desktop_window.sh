#!/usr/bin/env bash
# The main window's desktop habits as a user meets them, on a real X display
# (Xvfb with openbox) with real pointer and key input, against sixteen simulated
# switches: F5 discovers; the window is made larger and the Discovery List shows
# rows below its default height (a click there selects one); Ctrl+C puts the
# header and that row on the clipboard (read back with xclip); the row's context
# menu opens the configuration dialog; File > "Export list as CSV..." writes the
# lists' bytes; Delete removes a Monitor List row after the confirmation; the
# size is kept for the next start. Screenshots of each step are kept in
# <shots dir>.
#
# Run by ctest through `scripts/lab run one --switches 1 --in host`:
#   desktop_window.sh <quorix> <quorix-switch-sim> <define.ecf> <shots dir>
set -euo pipefail

quorix=$1 sim=$2 ecf=$3 shots=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=desktop.sh
source "$here/desktop.sh"
lab=${QUORIX_LAB:?run me with scripts/lab run}

tag=window
# shellcheck source=steps.sh
source "$here/steps.sh"

switches=16
# The grown window and its frame fit the 1280 x 1024 screen: a kept size is cut
# to the available area, frame included.
grow_w=200 grow_h=250

# Management datagrams in the simulator's record: direction and command or
# reply code.
datagrams() {
  local code
  code=$(printf '%04x' "$2")
  awk -v d="$1" -v c="$code" '$2 == d && $3 == "mgmt" && substr($7, 25, 4) == c' "$work/sim.rec"
}

# The screen point of a main-window control's centre, moved as its anchor says
# for a window grown by dw x dh pixels: percentages of the growth for x and y.
moved_point() {
  local x=$1 y=$2 cx=$3 cy=$4 ax=$5 ay=$6
  xd_dlu_point "$x" "$y" "$cx" "$cy"
  XD_PX=$((XD_PX + dw * ax / 100)) XD_PY=$((XD_PY + dh * ay / 100))
}

# Waits for a visible window of the utility other than the main window.
popup=""
popup_window() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$qpid" 2>/dev/null); do
    [ "$w" = "$main" ] && continue
    xd_geometry "$w" && [ "$XD_H" -gt 20 ] && [ "$XD_W" -gt 20 ] && popup=$w && return 0
  done
  return 1
}

# File > "Export list as CSV..." with the keys, into <file>.
export_csv() {
  xdotool key --window "$main" alt+f
  sleep 0.3
  xdotool key e
  local chooser
  chooser=$(xd_wait_window '^Save As$' 50) || fail "File > Export list as CSV... opened no chooser"
  sleep 0.3
  xdotool key ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key Return
  xd_wait_gone "$chooser" 50 || fail "the chooser stayed open"
  wait_for 50 test -s "$1" || fail "the export wrote no $1"
}

mkdir -p "$work/app/cfg" "$work/xdg" "$work/run"
chmod 700 "$work/run"
cp "$quorix" "$work/app/quorix"
cp "$ecf" "$work/app/cfg/define.ecf"

xd_start_xvfb "$work" || fail "no X display"
xd_start_wm "$work" || fail "no window manager"

"$lab" exec sw1 "$sim" --ecf "$ecf" --count $switches --first-ip 10.77.1.1 --prefix 16 \
  --add-addresses eth0 --record "$work/sim.rec" --run-seconds 240 >"$work/sim.log" 2>&1 &
simpid=$!
wait_for 50 grep -q "simulating $switches switches" "$work/sim.log" || fail "the simulator did not start"

start_utility
w0=$XD_W h0=$XD_H mb=$XD_MB
shot started
# The smallest size the window allows (three rows in each list), against the
# 1280 x 720 a 1080p screen gives at 150 %.
note "default ${w0}x$h0; $(xprop -id "$main" WM_NORMAL_HINTS | grep -i 'minimum size' | sed 's/^[[:space:]]*//')"

# --- F5: a discovery request goes out and every switch answers
xdotool key --window "$main" F5
replies() { [ "$(datagrams tx 2 | wc -l)" -ge $switches ]; }
wait_for 50 replies || fail "F5 sent no discovery the switches answered"
[ "$(datagrams rx 1 | wc -l)" -ge 1 ] || fail "the switches received no discovery request"
sleep 0.5
shot discovered-with-f5

# --- a larger window: the lists take the extra width and share the extra height
xdotool windowsize --sync "$main" $((w0 + grow_w)) $((h0 + grow_h)) || true
grown() { xd_geometry "$main" && [ "$XD_W" = $((w0 + grow_w)) ] && [ "$XD_H" = $((h0 + grow_h)) ]; }
wait_for 30 grown || fail "the window did not grow to $((w0 + grow_w))x$((h0 + grow_h))"
dw=$grow_w dh=$grow_h
sleep 0.5
shot resized
# A row below the Discovery List's default bottom, now inside the grown list.
default_bottom=$(((15 + 103) * by / 8))
row_y=$((XD_Y + XD_MB + default_bottom + row))
row_x=$((XD_X + (26 * bx + 2) / 4 + 60))
xd_click "$row_x" "$row_y"
sleep 0.3
shot row-below-the-default-height

# --- Ctrl+C: the header line and that row, tab-separated
xdotool key ctrl+c
sleep 0.3
timeout 5 xclip -selection clipboard -o >"$work/clipboard.txt" || fail "nothing on the clipboard"
header=$(printf 'MAC Address\tIP Address\tProtocol Version\tProduct Name\tSystem Name\tIP Mode\tLocation\tSubnet Mask\tGateway\tGroup Interval')
[ "$(head -n1 "$work/clipboard.txt")" = "$header" ] || fail "the clipboard's first line is not the header: $(head -n1 "$work/clipboard.txt")"
[ "$(wc -l <"$work/clipboard.txt")" = 2 ] || fail "the clipboard holds $(wc -l <"$work/clipboard.txt") lines, not the header and one row"
copied_ip=$(sed -n 2p "$work/clipboard.txt" | cut -f2)
case "$copied_ip" in 10.77.1.*) ;; *) fail "the copied row has the address '$copied_ip'" ;; esac
# With rows of one text line, the row clicked is about the tenth: below the nine
# the default list shows.
note "a row below the default height was selected and copied: $copied_ip"

# --- the row's context menu: "Configure settings" opens the configuration dialog
xdotool mousemove --sync "$row_x" "$row_y" click 3
wait_for 30 popup_window || fail "no context menu"
xd_geometry "$popup"
shot context-menu
# Add to Monitor List, Configure settings, Change password, Upgrade firmware, Copy.
xd_click $((XD_X + XD_W / 2)) $((XD_Y + XD_H * 3 / 10))
dialog=$(xd_wait_window '^Configuration setting$' 50) || fail "the context menu opened no Configuration setting dialog"
shot configuration-from-context-menu
xd_units "$dialog" 398 127 nomenu || fail "Configuration setting layout"
xd_click_dlu 334 104 56 15
xd_wait_gone "$dialog" 50 || fail "Cancel did not close the configuration dialog"

# --- "Add to Monitor List" (it sat between the lists and moved by half the growth)
# The grown window is no dialog-unit layout: the units and the menu bar's height
# are the default size's.
xd_geometry "$main"
XD_BX=$bx XD_BY=$by XD_MB=$mb
moved_point 179 136 72 12 50 50
xd_click "$XD_PX" "$XD_PY"
sleep 0.5
shot added-to-monitor-list

# --- File > "Export list as CSV...": both lists, RFC 4180
csv=$work/lists.csv
export_csv "$csv"
shot exported
printf -v want_header '%s\r' "List,S,MAC Address,IP Address,Protocol Version,Product Name,System Name,IP Mode,Location,Subnet Mask,Gateway,Group Interval"
[ "$(head -n1 "$csv")" = "$want_header" ] || fail "the CSV header is $(head -n1 "$csv" | od -c | head -3)"
[ "$(grep -c $'\r$' "$csv")" = $((switches + 1)) ] || fail "the CSV does not have $((switches + 1)) CRLF lines"
[ "$(grep -c '^Discovery List,,' "$csv")" = $((switches - 1)) ] || fail "the CSV lacks the Discovery List's rows"
grep -q "^Monitor List,alive,[0-9a-f]\{12\},$copied_ip," "$csv" || fail "the CSV lacks the monitored $copied_ip as alive"
note "CSV export: header, $((switches - 1)) discovered and 1 monitored row, CRLF lines"

# --- Delete on the Monitor List's row: the confirmation, then the row is gone
xd_click $((XD_X + (26 * bx + 2) / 4 + 60)) $((XD_Y + XD_MB + (159 * by + 4) / 8 + dh / 2 + 2 + row + row / 2))
sleep 0.3
xdotool key Delete
warning=$(xd_wait_window '^Warning$' 50) || fail "Delete asked nothing"
shot delete-confirmation
xdotool key Return
xd_wait_gone "$warning" 50 || fail "Enter did not answer the confirmation"
sleep 0.3
export_csv "$work/after-delete.csv"
! grep -q '^Monitor List,' "$work/after-delete.csv" || fail "the Monitor List row is still there after Delete"
shot deleted

# --- the close box; the size is kept and the next start opens at it
close_by_close_box
wait "$qpid" || fail "the utility exited with an error"
qpid=""
grep -q "^width=$((w0 + grow_w))$" "$work/app/cfg/window.ini" || fail "window.ini does not keep the width: $(cat "$work/app/cfg/window.ini" 2>&1)"
"$lab" exec pc env DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb HOME="$work" \
  XDG_CONFIG_HOME="$work/xdg" XDG_RUNTIME_DIR="$work/run" "$work/app/quorix" \
  >"$work/quorix-again.log" 2>&1 &
qpid=$!
main=$(xd_wait_window '^Quorix Management Utility$' 150) || fail "no main window at the second start"
sleep 0.5
again() { xd_geometry "$main" && [ "$XD_W" = $((w0 + grow_w)) ] && [ "$XD_H" = $((h0 + grow_h)) ]; }
wait_for 30 again || fail "the second start opened at ${XD_W}x$XD_H, not $((w0 + grow_w))x$((h0 + grow_h))"
shot second-start
note "the second start opened at the kept size; screenshots in $shots"
