#!/usr/bin/env bash
# The README's picture is current: scripts/demo's screenshot of the window the
# build makes (under Xvfb, after Discover, rows sorted by MAC address) matches
# docs/quorix-demo.png: the same size, and no more than a few pixels differing by
# more than 10 % (the same fonts and styles make the same pixels; a changed
# text, row or column differs by thousands).
#   demo_picture.sh <source dir> <build dir>
set -euo pipefail
src=$1 build=$2
committed=$src/docs/quorix-demo.png
allowed=300

fail() {
  echo "demo-picture: FAIL: $*" >&2
  echo "demo-picture: to renew it: sudo scripts/demo without a display (or scripts/demo --built build)," >&2
  echo "demo-picture: then cp build/demo/quorix-demo.png docs/" >&2
  exit 1
}

log=$build/demo-picture.log
env -u DISPLAY "$src/scripts/demo" --built "$build" >"$log" 2>&1 || {
  cat "$log"
  fail "the demo failed"
}
grep 'answered' "$log"
grep -Eq '^demo: ([0-9]+) of \1 switches answered' "$log" || fail "not every switch answered the demo's Discover"
shot=$build/demo/quorix-demo.png
[ -s "$shot" ] || fail "the demo wrote no $shot"

size() { identify -format '%wx%h' "$1"; }
[ "$(size "$shot")" = "$(size "$committed")" ] ||
  fail "docs/quorix-demo.png is $(size "$committed"), the demo's screenshot $(size "$shot")"
# compare prints the count of differing pixels on stderr and exits 1 when any differ.
differ=$(compare -metric AE -fuzz 10% "$committed" "$shot" "$build/demo/picture-diff.png" 2>&1 >/dev/null || true)
[[ $differ =~ ^[0-9]+$ ]] || fail "compare: $differ"
echo "demo-picture: $differ pixels differ from docs/quorix-demo.png (at most $allowed)"
[ "$differ" -le $allowed ] ||
  fail "docs/quorix-demo.png is not the demo's screenshot: $differ pixels differ (see $build/demo/picture-diff.png)"
