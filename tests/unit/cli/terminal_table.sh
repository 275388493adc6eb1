#!/bin/sh
# quorix-cli as a user types it: the switches' table on a pipe has every column,
# with COLUMNS=80 the columns that fit, with -o wide every column again; common
# options before the command; a bad option or command in one line. Nothing here
# opens a socket.
set -u
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work"
unset COLUMNS
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
list=$work/list.cfg
"$cli" monitor-file add "$list" 10.77.1.1 10.77.1.2 || fail "monitor-file add"


# The column names, one per line, of a table's header (two spaces apart).
names() { head -n 1 | sed 's/   */\n/g'; }
[ "$("$cli" monitor-file show "$list" | names | wc -l)" -eq 12 ] || fail "a pipe lacks columns"
narrow=$(COLUMNS=80 "$cli" monitor-file show "$list")
over=$(printf '%s\n' "$narrow" | awk 'length > 80')
[ -z "$over" ] || fail "lines over 80 columns: $over"
[ "$(printf '%s\n' "$narrow" | names | wc -l)" -lt 12 ] || fail "COLUMNS=80 kept every column"
printf '%s\n' "$narrow" | grep -q '^ *10\.77\.1\.1 ' || fail "COLUMNS=80 lost the IP address: $narrow"
for wide in "-o wide" "--wide" "--format=wide"; do
  # shellcheck disable=SC2086 # the option's words
  [ "$(COLUMNS=80 "$cli" monitor-file show "$list" $wide | names | wc -l)" -eq 12 ] ||
    fail "$wide lacks columns"
done

# Common options before the command.
[ "$("$cli" -o csv --no-header monitor-file show "$list" | head -c 3)" = ",10" ] ||
  fail "-o csv --no-header before the command was not applied"
err=$("$cli" --ecf "$work/none.ecf" -w 1 discover 2>&1)
status=$?
[ "$status" -eq 2 ] || fail "--ecf before discover: exit status $status"
[ "$err" = "quorix-cli: cannot read the settings file $work/none.ecf" ] ||
  fail "--ecf before discover was not applied: $err"

# one <expected line> <words...>: the only output, on standard error, exit status 2.
one() {
  expected=$1
  shift
  out=$("$cli" "$@" 2>"$work/err")
  status=$?
  [ "$status" -eq 2 ] || fail "$*: exit status $status"
  [ -z "$out" ] || fail "$*: printed $out"
  [ "$(cat "$work/err")" = "$expected" ] || fail "$*: said $(cat "$work/err")"
}
one "quorix-cli: unknown option: --bogus (see quorix-cli discover --help)" discover --bogus
one "quorix-cli: unknown option: --bogus (see quorix-cli discover --help)" -q discover --bogus=1
one "quorix-cli: unknown option before the command: --expect, a command's own options go after it (see quorix-cli --help)" --expect 2 discover
one "quorix-cli: unknown command: discovr (see quorix-cli --help)" discovr
one "quorix-cli: option needs a value: --ecf (see quorix-cli --help)" --ecf

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "tables fit, options before the command and bad options as a user sees them"
