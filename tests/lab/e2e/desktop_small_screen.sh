#!/usr/bin/env bash
# The main window on a small screen (Xvfb at 1280 x 800 with openbox): where the
# program places it, its whole frame, title bar included, lies within the
# screen's available area (openbox's _NET_WORKAREA), on the first start and on
# a start with a kept size taller than the screen (cut to it, frame included). Screenshots in <shots dir>.
#
# Run by ctest through `scripts/lab run one --switches 1 --in host`:
#   desktop_small_screen.sh <quorix> <quorix-switch-sim> <define.ecf> <shots dir>
set -euo pipefail

quorix=$1 ecf=$3 shots=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=desktop.sh
source "$here/desktop.sh"
lab=${QUORIX_LAB:?run me with scripts/lab run}

tag=small-screen
# shellcheck source=steps.sh
source "$here/steps.sh"

mkdir -p "$work/app/cfg" "$work/xdg" "$work/run"
chmod 700 "$work/run"
cp "$quorix" "$work/app/quorix"
cp "$ecf" "$work/app/cfg/define.ecf"

xd_start_xvfb "$work" 1280x800 || fail "no X display"
xd_start_wm "$work" || fail "no window manager"
read -r ax ay aw ah < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | awk '{print $1, $2, $3, $4}')
[ -n "${ah:-}" ] || fail "openbox published no work area"
note "available area ${aw}x$ah+$ax+$ay"

# The frame's geometry on the screen: FX, FY, FW, FH.
frame_geometry() {
  local info
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  FX=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  FY=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  FW=$(awk '/^ *Width:/ {print $2}' <<<"$info")
  FH=$(awk '/^ *Height:/ {print $2}' <<<"$info")
  [ -n "$FY" ] && [ -n "$FH" ]
}

# Whether the frame last read lies within the available area.
inside() {
  [ "$FX" -ge "$ax" ] && [ "$FY" -ge "$ay" ] &&
    [ $((FX + FW)) -le $((ax + aw)) ] && [ $((FY + FH)) -le $((ay + ah)) ]
}

# Starts the utility, leaves its placement to the program and checks the frame.
check_start() { # <what>
  "$lab" exec pc env DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb HOME="$work" \
    XDG_CONFIG_HOME="$work/xdg" XDG_RUNTIME_DIR="$work/run" "$work/app/quorix" \
    >"$work/quorix.log" 2>&1 &
  qpid=$!
  main=$(xd_wait_window '^Quorix Management Utility$' 150) || fail "$1: no main window"
  frame=$(xd_wait_managed "$main") || fail "$1: openbox did not frame the main window"
  # The program may move the window once its frame is known, later on a loaded
  # machine: the frame is read until it lies inside the available area and has
  # stayed put between two reads, for up to 20 s; past that the last one fails.
  local last="" now="" _ end=$((SECONDS + 20))
  for _ in $(seq 80); do
    sleep 0.25
    frame_geometry "$frame" || continue
    now="$FX $FY $FW $FH"
    [ "$now" = "$last" ] && inside && break
    last=$now
    [ $SECONDS -lt $end ] || break
  done
  [ -n "$now" ] || fail "$1: the frame's geometry could not be read"
  shot "$(tr ' ' - <<<"$1")"
  note "$1: frame ${FW}x$FH+$FX+$FY"
  [ "$FY" -ge "$ay" ] || fail "$1: the frame's top ($FY) is above the available area's ($ay)"
  [ "$FX" -ge "$ax" ] || fail "$1: the frame's left ($FX) is left of the available area's ($ax)"
  [ $((FY + FH)) -le $((ay + ah)) ] ||
    fail "$1: the frame's bottom ($((FY + FH))) is below the available area's ($((ay + ah)))"
  [ $((FX + FW)) -le $((ax + aw)) ] ||
    fail "$1: the frame's right ($((FX + FW))) is right of the available area's ($((ax + aw)))"
  kill "$qpid" 2>/dev/null || true
  wait "$qpid" 2>/dev/null || true
  qpid=""
  xd_wait_gone "$main" 50 || fail "$1: the window stayed after its program ended"
}

check_start "first start"
# A size kept from a larger screen: cut to this one, and still placed on it.
# (The folder beside the copied program is its configuration folder.)
printf 'width=1260\nheight=1000\n' >"$work/app/cfg/window.ini"
check_start "kept size 1260x1000"
note "the frame lies within the available area on every start"
