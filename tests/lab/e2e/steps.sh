# shellcheck shell=bash disable=SC2154
# The frame every desktop test shares (sourced after desktop.sh): a work folder,
# numbered screenshots, the cleanup of what the test started, its failure report.
# Set before sourcing: shots (the screenshot folder) and tag (the test's name in
# its messages). The test sets qpid and simpid when it starts the utility and the
# simulator.

work=$(mktemp -d "/tmp/quorix-$tag.XXXXXX")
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
