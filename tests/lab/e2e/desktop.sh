# Helpers for driving the utility on an X display with real input (sourced by
# the desktop test and by scripts/demo): a private Xvfb, a window manager,
# window lookup, and pointer positions from the dialog-unit layout.
#
# Positions: the skin places every control at its dialog-unit rectangle,
# converted with the dialog font's average character width (bx) and height (by):
# x = (dlu * bx + 2) / 4, y = (dlu * by + 4) / 8. Both are solved from the size of
# the window itself (a dialog's client area is exactly its template's size, the
# main window's has the menu bar above it), so the test needs no hook in the app.

# xd_start_xvfb <dir> [WxH]: starts Xvfb (1280x1024 unless given) on a free display;
# sets XD_DISPLAY, XD_XVFB_PID.
xd_start_xvfb() {
  local dir=$1 size=${2:-1280x1024} i
  rm -f "$dir/displayfd"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$dir/displayfd" >"$dir/xvfb.log" 2>&1 &
  XD_XVFB_PID=$!
  for i in $(seq 100); do
    [ -s "$dir/displayfd" ] && break
    sleep 0.1
  done
  [ -s "$dir/displayfd" ] || { echo "Xvfb did not start" >&2; return 1; }
  XD_DISPLAY=:$(tr -dc 0-9 <"$dir/displayfd")
  export DISPLAY=$XD_DISPLAY
}

# xd_start_wm <dir>: openbox with its own empty configuration home; sets XD_WM_PID.
# It may take many seconds to start on a loaded machine: up to 60 s.
xd_start_wm() {
  local dir=$1 i end=$((SECONDS + 60))
  mkdir -p "$dir/wm-config"
  XDG_CONFIG_HOME=$dir/wm-config openbox --sm-disable >"$dir/openbox.log" 2>&1 &
  XD_WM_PID=$!
  for i in $(seq 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    [ $SECONDS -lt $end ] || break
    sleep 0.1
  done
  echo "openbox did not start" >&2
  return 1
}

# xd_wait_window <name regex> [tenths]: prints the id of the visible window
# with that exact title (the largest one), waiting up to tenths/10 seconds.
xd_wait_window() {
  local re=$1 tenths=${2:-100} i w best area max
  for i in $(seq "$tenths"); do
    best="" max=0
    for w in $(xdotool search --onlyvisible --name "$re" 2>/dev/null); do
      xd_geometry "$w" || continue
      area=$((XD_W * XD_H))
      [ $area -gt $max ] && max=$area best=$w
    done
    if [ -n "$best" ] && [ $max -gt 100 ]; then
      echo "$best"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# xd_wait_gone <window id> [tenths]
xd_wait_gone() {
  local w=$1 tenths=${2:-100} i
  for i in $(seq "$tenths"); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'IsViewable' || return 0
    sleep 0.1
  done
  return 1
}

# xd_wait_managed <window id> [tenths]: waits until the window manager has put
# the window into a frame; prints the frame's id.
xd_wait_managed() {
  local w=$1 tenths=${2:-50} i parent rootw
  rootw=$(xwininfo -root | awk '/Window id:/ {print $4}')
  for i in $(seq "$tenths"); do
    parent=$(xwininfo -id "$w" -children 2>/dev/null | awk '/Parent window id/ {print $4}')
    # A frame with a title bar: _NET_FRAME_EXTENTS left, right, top, bottom.
    if [ -n "$parent" ] && [ "$parent" != "$rootw" ] &&
      xprop -id "$w" _NET_FRAME_EXTENTS 2>/dev/null | grep -Eq '= [0-9]+, [0-9]+, [1-9]'; then
      echo "$parent"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# xd_geometry <window id>: XD_X, XD_Y (on the screen), XD_W, XD_H.
xd_geometry() {
  local info
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  XD_X=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  XD_Y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  XD_W=$(awk '/^ *Width:/ {print $2}' <<<"$info")
  XD_H=$(awk '/^ *Height:/ {print $2}' <<<"$info")
  [ -n "$XD_X" ] && [ -n "$XD_W" ]
}

# xd_units <window id> <template cx> <template cy> menu|nomenu: solves bx, by and
# the menu bar's height from the window's size. Sets XD_BX, XD_BY, XD_MB and the
# window's XD_X, XD_Y.
xd_units() {
  local w=$1 cx=$2 cy=$3 menu=$4 b mb
  xd_geometry "$w" || return 1
  XD_BX="" XD_BY="" XD_MB=""
  for b in $(seq 1 60); do
    [ $(((cx * b + 2) / 4)) = "$XD_W" ] && XD_BX=$b
  done
  for b in $(seq 1 60); do
    mb=$((XD_H - (cy * b + 4) / 8))
    if [ "$menu" = nomenu ]; then
      [ $mb = 0 ] && XD_BY=$b XD_MB=0
    elif [ $mb -gt 0 ] && [ $mb -le $((2 * b + 16)) ]; then
      XD_BY=$b XD_MB=$mb
    fi
  done
  if [ -z "$XD_BX" ] || [ -z "$XD_BY" ]; then
    echo "window $w (${XD_W}x$XD_H) is not a ${cx}x$cy dialog-unit layout" >&2
    return 1
  fi
}

# xd_dlu_point <x> <y> <cx> <cy>: the screen point at the centre of a control's
# dialog-unit rectangle in the window last given to xd_units; sets XD_PX, XD_PY.
xd_dlu_point() {
  XD_PX=$((XD_X + ($1 * XD_BX + 2) / 4 + ($3 * XD_BX + 2) / 4 / 2))
  XD_PY=$((XD_Y + XD_MB + ($2 * XD_BY + 4) / 8 + ($4 * XD_BY + 4) / 8 / 2))
}

# xd_click <x> <y>: a real button press and release at a screen point.
xd_click() {
  xdotool mousemove --sync "$1" "$2"
  sleep 0.1
  xdotool click 1
}

# xd_click_dlu <x> <y> <cx> <cy>: clicks the centre of a control.
xd_click_dlu() {
  xd_dlu_point "$@"
  xd_click "$XD_PX" "$XD_PY"
}

# xd_shot <file>: the whole screen as PNG.
xd_shot() {
  import -window root "$1"
}

# xd_same <png> <png>: whether two screenshots have the same pixels.
xd_same() {
  [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]
}

# xd_still_shot <window id> <file> [unlike png]: screenshots of the window, 0.2 s
# apart, until two in a row are the same (and, given one, unlike an earlier
# shot: what was drawn before the input that must change it), at most 100 of
# them in 30 s; the last one in <file>. Fails at the bound.
xd_still_shot() {
  local w=$1 out=$2 unlike=${3:-} prev=$2.prev.png cur=$2.cur.png have=0 _ end=$((SECONDS + 30))
  for _ in $(seq 100); do
    if import -window "$w" "$cur" 2>/dev/null; then
      if [ $have = 1 ] && xd_same "$prev" "$cur" && { [ -z "$unlike" ] || ! xd_same "$unlike" "$cur"; }; then
        mv "$cur" "$out"
        rm -f "$prev"
        return 0
      fi
      mv "$cur" "$prev"
      have=1
    fi
    [ $SECONDS -lt $end ] || break
    sleep 0.2
  done
  rm -f "$prev" "$cur"
  return 1
}
