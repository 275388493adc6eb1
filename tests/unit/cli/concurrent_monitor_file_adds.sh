#!/bin/sh
# Eight quorix-cli monitor-file add runs at once on one file: every address
# each of them added is in the file afterwards. Runs killed part-way leave no
# temporary file once the next run is done, nothing but the file stays beside
# it, and a user's copy is never touched.
set -u
cli=$1
work=$(mktemp -d)
run=$(mktemp -d)
trap 'rm -rf "$work" "$run"' EXIT
export XDG_RUNTIME_DIR="$run"
list=$work/list.cfg
fail() { echo "$*"; exit 1; }

round=1
while [ "$round" -le 4 ]; do
  rm -f "$list"
  pids=
  p=1
  while [ "$p" -le 8 ]; do
    "$cli" monitor-file add "$list" "10.$round.$p.1" "10.$round.$p.2" "10.$round.$p.3" \
      >"$work/out.$p" 2>&1 &
    pids="$pids $!"
    p=$((p + 1))
  done
  p=1
  for pid in $pids; do
    wait "$pid" || fail "round $round: add $p failed: $(cat "$work/out.$p")"
    p=$((p + 1))
  done
  shown=$("$cli" monitor-file show "$list" --format csv) || fail "round $round: show failed"
  p=1
  while [ "$p" -le 8 ]; do
    for h in 1 2 3; do
      printf '%s\n' "$shown" | grep -q "[^0-9.]10\.$round\.$p\.$h[^0-9]" ||
        fail "round $round: 10.$round.$p.$h was lost"
    done
    p=$((p + 1))
  done
  round=$((round + 1))
done

# Kill runs at different moments of their save, then one more run.
printf 'my own copy' >"$work/list.cfg.backup"
k=1
while [ "$k" -le 8 ]; do
  "$cli" monitor-file add "$list" "10.9.$k.1" >/dev/null 2>&1 &
  pid=$!
  sleep "0.00$k"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  k=$((k + 1))
done
"$cli" monitor-file add "$list" 10.9.9.9 || fail "the run after the killed ones failed"
left=$(cd "$work" && ls -A | grep -v '^out\.' | sort | tr '\n' ' ')
[ "$left" = "list.cfg list.cfg.backup " ] || fail "left in the folder: $left"
# The runs killed with their lock held leave its file, which the next run removes.
[ -z "$(ls -A "$run/quorix")" ] || fail "left in the runtime folder: $(ls -A "$run/quorix")"
[ "$(cat "$work/list.cfg.backup")" = "my own copy" ] || fail "the user's copy changed"
