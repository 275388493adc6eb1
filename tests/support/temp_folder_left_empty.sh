#!/bin/sh
# temp_folder_left_empty.sh <folder>: fails naming what the tests left in their
# temporary folder, and removes the folder either way. Qt's stand-in for an unset
# XDG_RUNTIME_DIR (runtime-<user>) is Qt's to keep and not counted.
dir=$1
left=$(find "$dir" -mindepth 1 -maxdepth 1 ! -name 'runtime-*' 2>/dev/null | sort | head -50)
rm -rf "$dir"
if [ -n "$left" ]; then
  echo "the tests left these behind in $dir:"
  echo "$left"
  exit 1
fi
echo "no test left a temporary file"
