#!/usr/bin/env bash
# tool_args_test.sh <quorix-ecf> <quorix-switch-sim> <version>
# Option forms of both tools. No simulator run here gets as far as its sockets:
# each one stops at a refusal or at --help/--version.
set -u
ecf=$1 sim=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect <status> <pattern> <command...>: exit status and a line of its output.
expect() {
  local want=$1 pattern=$2
  shift 2
  local out status
  out=$(timeout 10 "$@" 2>&1)
  status=$?
  [ "$status" = "$want" ] || fail "$* exited $status, not $want: $out"
  grep -qE -- "$pattern" <<<"$out" || fail "$* printed no line like '$pattern': $out"
}

common=(--protocol-id 7A3E51C4 --group 239.255.100.101)
# The same base in each form; the file says it in hexadecimal.
for form in "--base-port=20000" "--base-port 20000" "--base-port=0x4E20" "--base-port 0x4e20"; do
  rm -f "$work/d.ecf"
  # shellcheck disable=SC2086
  expect 0 '' "$ecf" write "$work/d.ecf" "${common[@]}" $form
  expect 0 '^2 basePort +4E20 \(20000\)$' "$ecf" show "$work/d.ecf"
done
expect 0 '^3 multicastGroup +239\.255\.100\.101$' "$ecf" show "$work/d.ecf"
expect 0 '^7 multicast_timer +77$' \
  bash -c '"$0" write "$1" --protocol-id=7A3E51C4 --base-port=20000 --group=239.255.100.101 \
           --timer=77 && "$0" show "$1"' "$ecf" "$work/e.ecf"
expect 2 'base-port' "$ecf" write "$work/x.ecf" "${common[@]}" --base-port 4E20
expect 2 'base-port' "$ecf" write "$work/x.ecf" "${common[@]}" --base-port 65529
expect 2 '^usage: quorix-ecf' "$ecf" write "$work/x.ecf" --colour red
expect 2 '^usage: quorix-ecf' "$ecf" write "$work/x.ecf" --from
expect 2 '^usage: quorix-ecf' "$ecf" show
[ -e "$work/x.ecf" ] && fail "a refused write left a file"
expect 0 '^usage: quorix-ecf show FILE' "$ecf" --help
expect 0 "^quorix-ecf $version\$" "$ecf" --version

# The simulator reads the base the same way; with no switches it stops before
# any socket, so the message says what was parsed.
for form in "--base-port=20000" "--base-port 0x4E20"; do
  # shellcheck disable=SC2086
  expect 2 'no switches' "$sim" --protocol-id=7A3E51C4 $form --quiet
done
expect 2 'bad --base-port 4E20' "$sim" --protocol-id 7A3E51C4 --base-port 4E20
expect 2 'bad --base-port 65529' "$sim" --protocol-id 7A3E51C4 --base-port=65529
expect 2 'unknown option --colour' "$sim" --colour red
expect 2 'missing value after --count' "$sim" --protocol-id 7A3E51C4 --count
expect 2 'unexpected argument stray' "$sim" --protocol-id 7A3E51C4 --base-port 1 stray
expect 0 '^usage: quorix-switch-sim' "$sim" --help
expect 0 "^quorix-switch-sim $version\$" "$sim" --version

[ "$failures" = 0 ] && echo "all tool argument checks passed"
exit $((failures > 0))
