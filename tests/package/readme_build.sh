#!/usr/bin/env bash
# The README's build for a real network ("Running it on a real network"), run as
# the README gives it in a copy of the source, with the test and benchmark
# libraries out of reach as on a machine with only the packages the README lists:
# it must succeed, build the programs and define.ecf, and build no tests. The
# packages it lists must be ones scripts/setup installs.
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

# A copy of the committed-looking tree: no build folders of its own.
copy=$work/source
rm -rf "$work" && mkdir -p "$copy"
tar -C "$src" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$copy" -xf -
# The same command with GoogleTest and the benchmark library out of reach and the
# compiler the other builds use.
run_cmd=${build_cmd/"cmake -S . -B build"/"cmake -S . -B build -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_CXX_COMPILER=$cxx"}
start=$(date +%s)
(cd "$copy" && bash -c "$run_cmd") >"$work/build.log" 2>&1 || {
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
