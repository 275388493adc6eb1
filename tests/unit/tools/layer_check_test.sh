#!/usr/bin/env bash
# layer_check_test.sh <check-layers>
# The layer check refuses a small tree that breaks each of its rules, naming
# every breach, and passes the same tree once it is mended.
set -u
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/src/{platform,devices,ops,firmware}
printf 'quorix_module(platform)\ntarget_link_libraries(quorix_platform quorix_ops)\n' \
  >"$tree/src/platform/CMakeLists.txt"
printf 'quorix_module(devices quorix_platform\n               quorix_ops)\n' >"$tree/src/devices/CMakeLists.txt"
echo 'quorix_module(ops quorix_devices Qt6::Widgets)' >"$tree/src/ops/CMakeLists.txt"
echo 'quorix_module(firmware quorix_devices quorix_qt)' >"$tree/src/firmware/CMakeLists.txt"
printf '#include "firmware/upload.h"\n#include "platform/wnd.h"\n#include <vector>\n' \
  >"$tree/src/devices/rows.cpp"
printf '#pragma once\n#if 1\n  #  include "ops/check.h"\n#endif\n' >"$tree/src/devices/rows.h"

failures=0
out=$("$check" "$tree")
status=$?
[ "$status" = 1 ] || { echo "FAIL: exit $status on a tree with breaches"; failures=1; }
for want in "src/devices links quorix_ops of a layer not below its own" \
  "src/devices/rows.cpp includes a header of src/firmware, not below src/devices" \
  "src/ops links Qt6::Widgets: only the skin may" \
  "src/firmware links quorix_qt: only the skin may" \
  "src/platform links quorix_ops of a layer not below its own" \
  "src/devices/rows.h includes a header of src/ops, not below src/devices" \
  "6 breach(es)"; do
  grep -qF -- "$want" <<<"$out" || { echo "FAIL: no '$want' in: $out"; failures=1; }
done

echo 'quorix_module(platform)' >"$tree/src/platform/CMakeLists.txt"
echo 'quorix_module(devices quorix_platform)' >"$tree/src/devices/CMakeLists.txt"
echo 'quorix_module(ops quorix_devices)' >"$tree/src/ops/CMakeLists.txt"
echo 'quorix_module(firmware quorix_devices quorix_ops)' >"$tree/src/firmware/CMakeLists.txt"
printf '#include "platform/wnd.h"\n' >"$tree/src/devices/rows.cpp"
printf '#pragma once\n  #  include "platform/wnd.h"\n' >"$tree/src/devices/rows.h"
"$check" "$tree" >/dev/null || { echo "FAIL: the mended tree is refused"; failures=1; }
[ "$failures" = 0 ] && echo "the layer check catches each breach"
exit "$failures"
