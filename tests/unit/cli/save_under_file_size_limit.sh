#!/bin/sh
# quorix-cli monitor-file add under a file-size limit of 0 blocks: the save must
# fail with its message and exit status 1, not be ended by SIGXFSZ.
set -u
cli=$1
work=$(mktemp -d)
run=$(mktemp -d)
trap 'rm -rf "$work" "$run"' EXIT
export XDG_RUNTIME_DIR="$run"
status=0
out=$( (ulimit -f 0 && exec "$cli" monitor-file add "$work/list.cfg" 10.0.0.1) 2>&1) || status=$?
echo "$out"
[ "$status" -eq 1 ] || { echo "exit status $status, expected 1"; exit 1; }
case "$out" in
  *"Monitor save fail: $work/list.cfg"*) ;;
  *) echo "the failed save was not said"; exit 1 ;;
esac
# Nothing is left, beside the file or in the runtime folder.
left=$(find "$work" "$run/quorix" -mindepth 1)
[ -z "$left" ] || { echo "left behind: $left"; exit 1; }
