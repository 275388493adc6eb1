#!/bin/sh
# quorix-cli monitor-file add under a file-size limit of 0 blocks: the save must
# fail with its message and exit status 1, not be ended by SIGXFSZ.
set -u
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
out=$( (ulimit -f 0 && exec "$cli" monitor-file add "$work/list.cfg" 10.0.0.1) 2>&1) || status=$?
echo "$out"
[ "$status" -eq 1 ] || { echo "exit status $status, expected 1"; exit 1; }
case "$out" in
  *"Monitor save fail: $work/list.cfg"*) ;;
  *) echo "the failed save was not said"; exit 1 ;;
esac
# Only the lock file, which stays for the next run.
[ "$(ls -A "$work")" = ".list.cfg.lock" ] || { echo "left behind: $(ls -A "$work")"; exit 1; }
