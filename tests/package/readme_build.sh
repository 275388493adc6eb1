#!/usr/bin/env bash
# The README's build for a real network ("Running it on a real network"), run as
# the README gives it in a copy of the source, as on a machine with only the
# packages the README lists (and what they depend on): pkg-config sees only their
# .pc files, CMake only their package configurations, and the test and benchmark
# libraries are out of reach. It must succeed, build the programs and define.ecf,
# and build no tests. The packages it lists must be ones scripts/setup installs.
#   readme_build.sh <source dir> <work dir> <c++ compiler>
set -euo pipefail
src=$1 work=$2 cxx=$3

fail() {
  echo "readme-build: FAIL: $*" >&2
  exit 1
}

readme=$src/README.md
section=$(sed -n '/^## Running it on a real network/,/^## /p' "$readme")
[ -n "$section" ] || fail "the README has no section \"Running it on a real network\""
# The first command in backquotes that starts with cmake.
build_cmd=$(grep -o '`cmake -S [^`]*`' <<<"$section" | head -1 | tr -d '`')
[ -n "$build_cmd" ] || fail "the README's section gives no cmake command"
echo "readme-build: the README's command: $build_cmd"
case "$build_cmd" in
  "cmake -S . -B build "*" && cmake --build build"*) ;;
  *) fail "the README's command is not a configure of build/ and its build: $build_cmd" ;;
esac

# The packages the README lists for building the program are all in scripts/setup.
listed=$(sed -n '/^## Installing the package/,/^## /p' "$readme" | tr '\n' ' ' |
  grep -o "own build packages (\`[^\`]*\`)" | sed 's/.*(`//; s/`)//')
[ -n "$listed" ] || fail "the README lists no build packages under \"Installing the package\""
for p in $listed; do
  grep -qE "(^|[[:space:]])$p([[:space:]]|$)" "$src/scripts/setup" ||
    fail "the README lists $p, which scripts/setup does not install"
done

# The listed packages and, recursively, what they depend on (Pre-Depends and
# Depends; of alternatives the installed one): what installing the list brings.
closure() {
  dpkg-query -W -f='${Package}\t${db:Status-Abbrev}\t${Provides}\t${Pre-Depends}, ${Depends}\n' |
    awk -F'\t' -v want="$*" '
      function bare(s) { gsub(/\([^)]*\)|:[a-z0-9]+|[ \t]/, "", s); return s }
      $2 ~ /^ii/ {
        ok[$1] = 1; deps[$1] = $4
        n = split($3, pv, ",")
        for (i = 1; i <= n; i++) { p = bare(pv[i]); if (p != "" && !(p in prov)) prov[p] = $1 }
      }
      END {
        n = split(want, q, " "); head = 1
        for (i = 1; i <= n; i++) seen[q[i]] = 1
        while (head <= n) {
          p = q[head++]
          if (!(p in ok)) { print "!" p; continue }
          print p
          m = split(deps[p], d, ",")
          for (i = 1; i <= m; i++) {
            a = split(d[i], alt, "|"); pick = ""
            for (j = 1; j <= a && pick == ""; j++) {
              c = bare(alt[j])
              if (c in ok) pick = c; else if (c in prov) pick = prov[c]
            }
            if (pick != "" && !(pick in seen)) { seen[pick] = 1; q[++n] = pick }
          }
        }
      }'
}
# shellcheck disable=SC2086 # the list is words
packages=$(closure $listed)
missing=$(grep '^!' <<<"$packages" | tr -d '!' | tr '\n' ' ' || true)
[ -z "$missing" ] || fail "the README lists packages that are not installed here: $missing"

# A copy of the committed-looking tree: no build folders of its own.
copy=$work/source
rm -rf "$work" && mkdir -p "$copy"
# shellcheck disable=SC2086
dpkg-query -L $packages 2>/dev/null | LC_ALL=C sort -u >"$work/files"
# pkg-config: only the .pc files of those packages.
mkdir "$work/pkgconfig"
grep '\.pc$' "$work/files" | while read -r pc; do
  if [ -f "$pc" ]; then cp -L "$pc" "$work/pkgconfig/"; fi
done
# CMake: every package configuration that none of them installs is ignored, under
# /usr and, where /lib is /usr/lib, under / too (CMake searches both).
ignored=""
while read -r dir; do
  ignored+="$dir;"
  alias=/${dir#/usr/}
  if [ -d "$alias" ] && [ "$(readlink -f "$alias")" = "$(readlink -f "$dir")" ]; then
    ignored+="$alias;"
  fi
done < <(find /usr/lib /usr/share /usr/local -path '*/[cC][mM]ake/*' \
  \( -name '*Config.cmake' -o -name '*-config.cmake' \) 2>/dev/null | LC_ALL=C sort |
  LC_ALL=C comm -23 - "$work/files" | xargs -r -n1 dirname | sort -u)
echo "readme-build: $(wc -l <<<"$packages") packages, $(find "$work/pkgconfig" -name '*.pc' | wc -l) .pc files visible"
tar -C "$src" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$copy" -xf -
# The same command with those packages alone in view, GoogleTest and the benchmark
# library out of reach (cmake's own FindGTest looks in /usr/include) and the
# compiler the other builds use.
run_cmd=${build_cmd/"cmake -S . -B build"/"cmake -S . -B build -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \"-DCMAKE_IGNORE_PATH=$ignored\" -DCMAKE_CXX_COMPILER=$cxx"}
start=$(date +%s)
(cd "$copy" && env -u PKG_CONFIG_PATH PKG_CONFIG_LIBDIR="$work/pkgconfig" bash -c "$run_cmd") >"$work/build.log" 2>&1 || {
  tail -40 "$work/build.log"
  fail "the README's command failed"
}
echo "readme-build: configured and built in $(($(date +%s) - start)) s"
grep -q 'Tests: off' "$work/build.log" || fail "the configure did not say that the tests are off"

out=$copy/build
for p in quorix quorix-cli quorix-ecf quorix-switch-sim; do
  [ -x "$out/$p" ] || fail "the build made no $p"
done
shown=$("$out/quorix-ecf" show "$out/cfg/define.ecf" 2>&1) || fail "quorix-ecf show build/cfg/define.ecf: $shown"
tests=$(find "$out" -maxdepth 1 -type f -name '*_test' | head -5)
[ -z "$tests" ] || fail "tests were built: $tests"
rm -rf "$work"
echo "readme-build: the README's command builds the programs and define.ecf without the test libraries"
