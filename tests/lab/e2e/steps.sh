# shellcheck shell=bash disable=SC2154,SC2034
# The frame every desktop test shares (sourced after desktop.sh): a work folder,
# numbered screenshots, the cleanup of what the test started, its failure report.
# Set before sourcing: shots (the screenshot folder) and tag (the test's name in
# its messages). The test sets qpid and simpid when it starts the utility and the
# simulator.

work=$(mktemp -d "${TMPDIR:-/tmp}/quorix-$tag.XXXXXX")
rm -rf "$shots" && mkdir -p "$shots"
step=0
qpid="" simpid=""

cleanup() {
  local p
  for p in $qpid $simpid ${XD_WM_PID:-} ${XD_XVFB_PID:-}; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

shot() {
  step=$((step + 1))
  xd_shot "$shots/$(printf '%02d' $step)-$1.png"
}

fail() {
  echo "$tag: FAIL: $*" >&2
  shot failure 2>/dev/null || true
  cp "$work"/*.log "$work"/*.rec "$shots"/ 2>/dev/null || true
  xprop -root >"$shots/root-window.log" 2>&1 || true
  exit 1
}

note() { echo "$tag: $*"; }

# Waits up to tenths/10 s for a command to succeed.
wait_for() {
  local tenths=$1 _
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Starts the utility copied into $work/app in the PC node on this display, waits
# for its main window and moves it where its whole frame shows; sets qpid, main,
# frame, the main window's dialog units bx and by, and row (a list row's height).
start_utility() {
  "$lab" exec pc env DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb HOME="$work" \
    XDG_CONFIG_HOME="$work/xdg" XDG_RUNTIME_DIR="$work/run" "$work/app/quorix" \
    >"$work/quorix.log" 2>&1 &
  qpid=$!
  main=$(xd_wait_window '^Quorix Management Utility$' 150) || fail "no main window"
  frame=$(xd_wait_managed "$main") || {
    xprop -id "$main" >"$work/main-window.log" 2>&1
    fail "openbox did not frame the main window with a title bar"
  }
  # Qt asks for a centred position, or for 0,0 when it starts before the window
  # manager has published the work area; then the title bar is above the screen.
  # Move it, as a user would, to where the whole frame shows.
  xdotool windowmove --sync "$main" 40 60 || true
  sleep 0.3
  xd_units "$main" 468 351 menu || fail "main window layout"
  bx=$XD_BX by=$XD_BY
  # The list views' header and rows are one text line high plus their padding.
  row=$((by + 4))
}

# A point of the Discovery List's first row, dx pixels into it: prints "x y"
# (xd_units of the main window set).
first_discovery_row_at() {
  echo $((XD_X + (26 * bx + 2) / 4 + $1)) $((XD_Y + XD_MB + (15 * by + 4) / 8 + 2 + row + row / 2))
}

# Clicks the first row of the Discovery List.
click_first_discovery_row() {
  # shellcheck disable=SC2046
  xd_click $(first_discovery_row_at 50)
}

# Whether the utility has exited: gone, or a zombie waiting for us.
utility_ended() { [ ! -e "/proc/$qpid" ] || grep -q '^[0-9]* (.*) Z' "/proc/$qpid/stat"; }

# Clicks the main window's close box (openbox's title bar, top right) and waits
# for the utility to end; its exit status is left to the caller's wait.
close_by_close_box() {
  local top
  read -r _ _ top _ < <(xprop -id "$main" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  xd_geometry "$frame" || fail "no window frame"
  xd_click $((XD_X + XD_W - 11)) $((XD_Y + top / 2))
  wait_for 100 utility_ended || fail "the close box did not end the utility"
}
