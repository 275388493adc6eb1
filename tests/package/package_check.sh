#!/usr/bin/env bash
# Makes the .deb the way the README says (a build without the tests, then cpack)
# and checks it as a user's system would see it: the programs under /opt/quorix
# with links on PATH, define.ecf, the desktop entry and both icons, the copyright
# and change log, the dependencies, and lintian's verdict.
#   package_check.sh <source dir> <build dir> <c++ compiler>
set -euo pipefail
src=$1 build=$2 cxx=$3

fail() {
  echo "package: FAIL: $*" >&2
  exit 1
}

# The test and benchmark libraries are kept out of reach: the package build must
# need only what the program itself is built from.
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx" \
  -DQUORIX_BUILD_TESTS=OFF -DQUORIX_SHARE_DIR=/usr/share -DQUORIX_BIN_LINK_DIR=/usr/bin \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)" \
  >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; fail "configure"; }
cmake --build "$build" >"$build.build.log" 2>&1 || { tail -50 "$build.build.log"; fail "build"; }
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
  ./usr/share/applications/quorix.desktop ./usr/share/icons/hicolor/scalable/apps/quorix.svg \
  ./usr/share/icons/hicolor/48x48/apps/quorix.png ./usr/share/doc/quorix/copyright \
  ./usr/share/doc/quorix/changelog.Debian.gz; do
  grep -qx -- "$path" <<<"$contents" || fail "the package holds no $path"
done
# Executables keep their mode bits, and each program under /opt has its link on PATH.
grep -q '^-rwxr-xr-x .* ./opt/quorix/bin/quorix$' <<<"$listing" || fail "quorix is not executable"
grep -q '^-rwxr-xr-x .* ./opt/quorix/bin/quorix-cli$' <<<"$listing" ||
  fail "the package holds no executable quorix-cli"
programs=$(awk '$1 ~ /^-rwx/ && $6 ~ /^\.\/opt\/quorix\/bin\/[^/]+$/ {sub(".*/", "", $6); print $6}' \
  <<<"$listing")
for p in $programs; do
  grep -q "^l.* ./usr/bin/$p -> /opt/quorix/bin/$p\$" <<<"$listing" || fail "no /usr/bin/$p link"
done

extract() { dpkg-deb --fsys-tarfile "$deb" | tar -xO "$1"; }
entry=$(extract ./usr/share/applications/quorix.desktop)
grep -qx 'Exec=/opt/quorix/bin/quorix' <<<"$entry" || fail "desktop entry: $entry"
grep -qx 'Icon=quorix' <<<"$entry" || fail "desktop entry names no icon quorix"
# Exactly one of the desktop's main categories.
categories=$(sed -n 's/^Categories=//p' <<<"$entry" | tr ';' '\n')
main=$(grep -cxE 'AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility' \
  <<<"$categories" || true)
[ "$main" = 1 ] || fail "the desktop entry has $main main categories: $categories"
printf '%s\n' "$entry" >"$build/quorix.desktop"
validation=$(desktop-file-validate "$build/quorix.desktop" 2>&1) || fail "desktop entry: $validation"
grep -q '<svg' <<<"$(extract ./usr/share/icons/hicolor/scalable/apps/quorix.svg)" ||
  fail "the icon is not an SVG"
extract ./usr/share/icons/hicolor/48x48/apps/quorix.png >"$build/icon-48.png"
file "$build/icon-48.png" | grep -q 'PNG image data, 48 x 48' || fail "the 48 px icon: $(file "$build/icon-48.png")"
extract ./usr/share/doc/quorix/changelog.Debian.gz | gzip -t || fail "changelog.Debian.gz"
extract ./usr/share/doc/quorix/copyright | grep -q '^Copyright: ' || fail "copyright names no holder"
# The define.ecf shipped is the one the build wrote.
cmp -s <(extract ./opt/quorix/bin/cfg/define.ecf) "$build/cfg/define.ecf" ||
  fail "define.ecf differs from the build's"

# quorix-serve.service: shipped, not enabled (no maintainer script starts it), its
# options a conffile, and clean under systemd-analyze against the package's own files.
for path in ./lib/systemd/system/quorix-serve.service ./etc/quorix/serve.conf \
  ./usr/share/doc/quorix/metrics.md ./usr/share/doc/quorix/monitoring/quorix-alerts.yml; do
  grep -qx -- "$path" <<<"$contents" || fail "the package holds no $path"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles 2>/dev/null | grep -qx /etc/quorix/serve.conf ||
  fail "serve.conf is not a conffile"
if dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qE '^\./(postinst|preinst)$'; then
  fail "a maintainer script would enable or start the service"
fi
root="$build/package-root"
rm -rf "$root" && mkdir -p "$root/verify" && dpkg-deb -x "$deb" "$root"
# verify checks that ExecStart's program exists: the copy it reads names the one the
# package unpacked here, and is the shipped unit in every other byte.
sed "s|/opt/quorix/bin/quorix-cli|$root/opt/quorix/bin/quorix-cli|" \
  "$root/lib/systemd/system/quorix-serve.service" >"$root/verify/quorix-serve.service"
verify=$(systemd-analyze verify "$root/verify/quorix-serve.service" 2>&1) ||
  fail "systemd-analyze verify: $verify"
[ -z "$verify" ] || fail "systemd-analyze verify is not clean: $verify"
unit=$(extract ./lib/systemd/system/quorix-serve.service)
for line in Type=notify WatchdogSec=60s DynamicUser=yes StateDirectory=quorix ProtectSystem=strict \
  NoNewPrivileges=yes AmbientCapabilities=CAP_NET_RAW Restart=on-failure \
  'ExecStart=/opt/quorix/bin/quorix-cli serve $QUORIX_SERVE_OPTIONS'; do
  grep -qxF -- "$line" <<<"$unit" || fail "quorix-serve.service lacks $line"
done

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6gui6 libqt6widgets6 xdg-utils libmicrohttpd12 libsystemd0; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = quorix ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = 1.17-1 ] || fail "version $(dpkg-deb -f "$deb" Version)"

# lintian: no errors, and no warning beyond the accepted ones:
#   no-manual-page               the programs are described in the READMEs
#   initial-upload-closes-no-bugs  the package is not uploaded to Debian's archive
accepted='no-manual-page|initial-upload-closes-no-bugs'
verdict=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
echo "$verdict" | sed 's/^/package: lintian: /'
if grep -E '^(E|W): ' <<<"$verdict" | grep -vE "^W: quorix: ($accepted) " | grep -q .; then
  fail "lintian reports errors or warnings beyond the accepted ones"
fi
echo "package: contents, links, desktop entry, icons, documents, Depends ($depends) and lintian are right"
