#!/usr/bin/env bash
# Makes the .deb the way the README says (the "package" presets: a hardened Release
# build without the tests, then cpack) and checks it as a user's system would see
# it: the programs under /opt/quorix with links on PATH for all but the simulator,
# define.ecf, the desktop entry and both icons, the manual pages and completions,
# the copyright and change log, the dependencies, the hardening of every program
# and lintian's verdict.
#   package_check.sh <source dir> <build dir> <c++ compiler>
set -euo pipefail
src=$1 build=$2 cxx=$3

fail() {
  echo "package: FAIL: $*" >&2
  exit 1
}

# The presets' build, in this test's own folder; the test and benchmark libraries
# are kept out of reach: the package build must need only what the program itself
# is built from.
rm -f "$build"/quorix_*.deb
cmake -S "$src" --preset package -B "$build" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; fail "configure"; }
targets=$(sed -n '/"buildPresets"/,$s/.*"targets": *\[\(.*\)\].*/\1/p' "$src/CMakePresets.json" | tr -d '", ')
[ "$targets" = package ] || fail "the package build preset builds '$targets', not the package"
cmake --build "$build" --target package >"$build.build.log" 2>&1 ||
  { tail -50 "$build.build.log"; fail "build"; }
debs=("$build"/quorix_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single quorix_*.deb"
deb=${debs[0]}
echo "package: $deb"

listing=$(dpkg-deb -c "$deb")
contents=$(awk '{print $6}' <<<"$listing")
manuals=(quorix quorix-cli quorix-ecf quorix-switch-sim)
for path in ./opt/quorix/bin/quorix ./opt/quorix/bin/cfg/define.ecf \
  ./opt/quorix/bin/quorix-switch-sim ./opt/quorix/bin/quorix-ecf \
  ./usr/share/applications/quorix.desktop ./usr/share/icons/hicolor/scalable/apps/quorix.svg \
  ./usr/share/icons/hicolor/48x48/apps/quorix.png ./usr/share/doc/quorix/copyright \
  ./usr/share/doc/quorix/changelog.Debian.gz "${manuals[@]/#/./usr/share/man/man1/}" \
  ./usr/share/bash-completion/completions/quorix-cli ./usr/share/zsh/vendor-completions/_quorix-cli \
  ./usr/share/fish/vendor_completions.d/quorix-cli.fish; do
  [[ $path == ./usr/share/man/* ]] && path+=.1.gz
  grep -qx -- "$path" <<<"$contents" || fail "the package holds no $path"
done
# Executables keep their mode bits; each program under /opt but the simulator has
# its link on PATH, and nothing else is linked there.
grep -q '^-rwxr-xr-x .* ./opt/quorix/bin/quorix$' <<<"$listing" || fail "quorix is not executable"
grep -q '^-rwxr-xr-x .* ./opt/quorix/bin/quorix-cli$' <<<"$listing" ||
  fail "the package holds no executable quorix-cli"
programs=$(awk '$1 ~ /^-rwx/ && $6 ~ /^\.\/opt\/quorix\/bin\/[^/]+$/ {sub(".*/", "", $6); print $6}' \
  <<<"$listing")
on_path=$(grep -v -x quorix-switch-sim <<<"$programs")
for p in $on_path; do
  grep -q "^l.* ./usr/bin/$p -> /opt/quorix/bin/$p\$" <<<"$listing" || fail "no /usr/bin/$p link"
done
linked=$(awk '$1 !~ /^d/ && $6 ~ /^\.\/usr\/bin\// {sub(".*/", "", $6); print $6}' <<<"$listing" | sort)
[ "$linked" = "$(sort <<<"$on_path")" ] || fail "/usr/bin holds: $linked"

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
for page in "${manuals[@]}"; do
  text=$(extract "./usr/share/man/man1/$page.1.gz" | gzip -dc) || fail "$page.1.gz"
  grep -q "^\.TH \"$page\" \"1\"" <<<"$text" || fail "$page.1 is no manual page of $page"
done

# Hardening as dpkg-buildflags gives it: read-only relocations bound at start, the
# stack protector in every program and fortified libc calls where a program makes
# any (a program may have none to fortify, but not all of them).
root=$build/root
rm -rf "$root"
mkdir -p "$root"
dpkg-deb -x "$deb" "$root"
fortified=0
for p in $programs; do
  exe=$root/opt/quorix/bin/$p
  readelf -lW "$exe" | grep -q 'GNU_RELRO' || fail "$p: no RELRO"
  readelf -dW "$exe" | grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' || fail "$p: not bound at start"
  symbols=$(readelf --dyn-syms -W "$exe")
  grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$p: no stack protector"
  grep -qE ' __[a-z0-9_]+_chk(@|$)' <<<"$symbols" && fortified=$((fortified + 1))
done
[ "$fortified" -gt 0 ] || fail "no program calls a fortified libc function"

# Help > "Documentation" (F1) opens the README where the package puts it.
for path in ./usr/share/doc/quorix/README.md ./usr/share/doc/quorix/cli.md; do
  grep -qx -- "$path" <<<"$contents" || fail "the package holds no $path"
done
# Every link of the installed documents to a file of ours leads to one the
# package holds beside them; the picture is the README's PNG.
docs=./usr/share/doc/quorix
for doc in README.md cli.md metrics.md; do
  targets=$(extract "$docs/$doc" | grep -o '](\([^)]*\))' | sed 's/^](//; s/)$//' |
    grep -vE '^#|^[a-z]+:' || true)
  for target in $targets; do
    path=$docs/${target%%#*}
    path=${path%/}
    grep -qxF -e "$path" -e "$path/" <<<"$contents" ||
      fail "the installed $doc links $target, which the package does not hold beside it"
  done
done
extract "$docs/quorix-demo.png" >"$build/demo.png"
cmp -s "$build/demo.png" "$src/docs/quorix-demo.png" || fail "the package's quorix-demo.png is not docs/'s"
file "$build/demo.png" | grep -q 'PNG image data' || fail "quorix-demo.png: $(file "$build/demo.png")"

# The define.ecf shipped is the one the build wrote.
cmp -s <(extract ./opt/quorix/bin/cfg/define.ecf) "$build/cfg/define.ecf" ||
  fail "define.ecf differs from the build's"

# quorix-serve.service: shipped, not enabled, its options a conffile, and clean under systemd-analyze against the package's own files.
for path in ./lib/systemd/system/quorix-serve.service ./etc/quorix/serve.conf \
  ./usr/lib/sysusers.d/quorix.conf \
  ./usr/share/doc/quorix/metrics.md ./usr/share/doc/quorix/monitoring/quorix-alerts.yml; do
  grep -qx -- "$path" <<<"$contents" || fail "the package holds no $path"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles 2>/dev/null | grep -qx /etc/quorix/serve.conf ||
  fail "serve.conf is not a conffile"
# The maintainer scripts are the packaging's (no preinst); none starts or enables
# the service on a first install: postinst enables it only where it was enabled
# before a removal and restarts it on upgrade alone, and only where it runs.
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx './preinst' && fail "the package has a preinst"
for script in postinst prerm postrm; do
  cmp -s <(dpkg-deb --ctrl-tarfile "$deb" | tar -xO "./$script") "$src/packaging/maintainer/$script" ||
    fail "the package's $script is not packaging/maintainer/$script"
  dpkg-deb --ctrl-tarfile "$deb" | tar -tv "./$script" | grep -q '^-rwxr-xr-x' ||
    fail "$script is not executable"
done
postinst=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst)
grep -qE 'deb-systemd-invoke (start|restart|\$)' <<<"$postinst" && fail "postinst starts the service"
grep -q "deb-systemd-invoke try-restart 'quorix-serve.service'" <<<"$postinst" ||
  fail "postinst does not restart a running service on upgrade"
grep -q 'systemd-sysusers .*quorix.conf' <<<"$postinst" || fail "postinst makes no user and group"
[ "$(extract ./usr/lib/sysusers.d/quorix.conf | grep -v '^#')" = \
  'u quorix - "Quorix switch monitor" /var/lib/quorix' ] || fail "sysusers.d/quorix.conf"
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
for line in Type=notify WatchdogSec=60s User=quorix Group=quorix RuntimeDirectory=quorix \
  RuntimeDirectoryMode=0750 StateDirectory=quorix ProtectSystem=strict RemoveIPC=yes \
  NoNewPrivileges=yes AmbientCapabilities=CAP_NET_RAW Restart=on-failure \
  'ExecStart=/opt/quorix/bin/quorix-cli serve $QUORIX_SERVE_OPTIONS'; do
  grep -qxF -- "$line" <<<"$unit" || fail "quorix-serve.service lacks $line"
done

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6gui6 libqt6widgets6 xdg-utils libmicrohttpd12 libsystemd0 libyaml-cpp0.7 \
  libcrypt1 init-system-helpers systemd-sysusers; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = quorix ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = 1.17-1 ] || fail "version $(dpkg-deb -f "$deb" Version)"
# No virtual package that apt may fill with anything providing it (an editor as
# "www-browser"): recommended and suggested packages are named.
for field in Recommends Suggests; do
  value=$(dpkg-deb -f "$deb" $field)
  grep -qE 'www-browser|x-www-browser' <<<"$value" && fail "$field names a virtual browser: $value"
done

# lintian: no errors, and no warning beyond the accepted one:
#   initial-upload-closes-no-bugs  the package is not uploaded to Debian's archive
accepted='initial-upload-closes-no-bugs'
# lintian leaves a cache of its own in TMPDIR: give it a folder of the build's.
lintian_tmp=$build/lintian-tmp
rm -rf "$lintian_tmp"
mkdir -p "$lintian_tmp"
verdict=$(TMPDIR=$lintian_tmp lintian --tag-display-limit 0 "$deb" 2>&1 |
  grep -v 'running with root privileges' || true)
rm -rf "$lintian_tmp"
echo "$verdict" | sed 's/^/package: lintian: /'
if grep -E '^(E|W): ' <<<"$verdict" | grep -vE "^W: quorix: ($accepted) " | grep -q .; then
  fail "lintian reports errors or warnings beyond the accepted ones"
fi
echo "package: contents, links, desktop entry, icons, manuals, completions, documents, hardening,"
echo "package: Depends ($depends) and lintian are right"
