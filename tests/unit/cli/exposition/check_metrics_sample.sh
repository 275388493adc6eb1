#!/bin/sh
# serve's metrics as Prometheus's own parsers read them: the text format linted
# by promtool check metrics; OpenMetrics parsed strictly by promtool's backfill
# (which wants a timestamp on each sample, added here).
set -eu
sample=$1
promtool=$2
"$sample" text | "$promtool" check metrics
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$sample" openmetrics | sed 's/^\([^#].*\)$/\1 1766000000/' >"$dir/sample.om"
"$promtool" tsdb create-blocks-from openmetrics "$dir/sample.om" "$dir/blocks" >/dev/null
