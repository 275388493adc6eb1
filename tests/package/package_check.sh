#!/usr/bin/env bash
# Makes the .deb the way the README says (a build with QUORIX_SHARE_DIR=/usr/share,
# then cpack) and checks what dpkg shows of it: the program, its define.ecf, the
# tools, the desktop entry starting /opt/quorix/bin/quorix, the icon, and a
# dependency on the Qt 6 libraries.
#   package_check.sh <source dir> <build dir> <c++ compiler>
set -euo pipefail
src=$1 build=$2 cxx=$3

fail() {
  echo "package: FAIL: $*" >&2
  exit 1
}

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx" \
  -DQUORIX_SHARE_DIR=/usr/share -DQUORIX_BENCH=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; fail "configure"; }
cmake --build "$build" --target quorix quorix-switch-sim quorix-ecf >"$build.build.log" 2>&1 ||
  { tail -50 "$build.build.log"; fail "build"; }
rm -f "$build"/quorix_*.deb
(cd "$build" && cpack -G DEB) >"$build.cpack.log" 2>&1 || { cat "$build.cpack.log"; fail "cpack"; }
debs=("$build"/quorix_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single quorix_*.deb"
deb=${debs[0]}
echo "package: $deb"

listing=$(dpkg-deb -c "$deb")
contents=$(awk '{print $6}' <<<"$listing")
for path in ./opt/quorix/bin/quorix ./opt/quorix/bin/cfg/define.ecf \
  ./opt/quorix/bin/quorix-switch-sim ./opt/quorix/bin/quorix-ecf \
  ./usr/share/applications/quorix.desktop ./usr/share/icons/hicolor/scalable/apps/quorix.svg; do
  grep -qx -- "$path" <<<"$contents" || fail "the package holds no $path"
done
# Executables keep their mode bits.
grep -q '^-rwxr-xr-x .* ./opt/quorix/bin/quorix$' <<<"$listing" || fail "quorix is not executable"

entry=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/quorix.desktop)
grep -qx 'Exec=/opt/quorix/bin/quorix' <<<"$entry" || fail "desktop entry: $entry"
grep -qx 'Icon=quorix' <<<"$entry" || fail "desktop entry names no icon quorix"
icon=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/icons/hicolor/scalable/apps/quorix.svg)
grep -q '<svg' <<<"$icon" || fail "the icon is not an SVG"
# The define.ecf shipped is the one the build wrote.
cmp -s <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./opt/quorix/bin/cfg/define.ecf) \
  "$build/cfg/define.ecf" || fail "define.ecf differs from the build's"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6gui6 libqt6widgets6; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = quorix ] || fail "package name"
echo "package: contents, desktop entry, icon and Depends ($depends) are right"
