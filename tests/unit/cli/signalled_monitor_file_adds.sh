#!/bin/sh
# quorix-cli monitor-file add ended by SIGTERM or SIGINT, the signal sent the
# moment its temporary file shows: no temporary file is left, and the list is
# always a whole one, the old or the new.
set -u
cli=$1
work=$(mktemp -d)
run=$(mktemp -d)
trap 'rm -rf "$work" "$run"' EXIT
export XDG_RUNTIME_DIR="$run"
list=$work/list.cfg
fail() { echo "$*"; exit 1; }

"$cli" monitor-file add "$list" 10.8.0.1 >/dev/null || fail "the first add failed"
seen=0
round=1
while [ "$round" -le 40 ]; do
  if [ $((round % 2)) -eq 0 ]; then sig=TERM; else sig=INT; fi
  # A background job of a script starts with SIGINT ignored; a terminal's Ctrl+C
  # meets the default action.
  env --default-signal=INT "$cli" monitor-file add "$list" "10.8.$round.1" >/dev/null 2>&1 &
  pid=$!
  # Builtins only, so that the signal follows the file's creation closely.
  n=0
  while [ "$n" -lt 20000 ]; do
    set -- "$work"/.list.cfg.??????.tmp
    [ -e "$1" ] && break
    { read -r stat <"/proc/$pid/stat"; } 2>/dev/null || break
    set -- $stat
    [ "$3" = Z ] && break
    n=$((n + 1))
  done
  set -- "$work"/.list.cfg.??????.tmp
  [ -e "$1" ] && seen=$((seen + 1))
  kill -"$sig" "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  set -- "$work"/.list.cfg.??????.tmp
  [ -e "$1" ] && fail "round $round: SIG$sig left $(basename "$1")"
  "$cli" monitor-file show "$list" >/dev/null || fail "round $round: the list is not whole"
  round=$((round + 1))
done
echo "signalled while the temporary file was there: $seen of 40"
