#!/usr/bin/env bash
# The monitoring kit of docs/monitoring against the real programs: Alertmanager
# with the kit's alertmanager.yml holds back a site's switch alerts while its
# serve is lost (alerts put in with amtool); the relayed layouts (a site's
# Prometheus sending by remote write and federated) bring a real serve's series
# to the centre and say the site is lost when that Prometheus stops; and every
# query of the Grafana dashboard answers, with data, from a Prometheus running
# the kit's central configuration and rules and scraping the serve, which
# watches simulated switches (one never answers).
#
# Run in the lab's PC namespace (`scripts/lab run one --switches 1`):
#   kit_lab.sh <quorix-cli> <quorix-switch-sim> <define.ecf> <docs/monitoring>
# Exits 77 (skipped) when serve's series do not carry the `switch` label the kit
# is written for.
set -euo pipefail

cli=$1 sim=$2 ecf=$3 kit=$4
lab=${QUORIX_LAB:?run me with scripts/lab run}
work=$(mktemp -d "${TMPDIR:-/tmp}/quorix-kit.XXXXXX")
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

serve_port=19563 prom_port=19090 am_port=19093
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.log; do
    echo "--- $f" >&2
    tail -8 "$f" | cut -c1-400 >&2
  done
  exit 1
}
get() { curl -sS --max-time 5 "$@"; }
# Waits up to $1 seconds of the clock (not of tries: a loaded machine makes each
# try slow) for the command after it to succeed.
until_ok() {
  local end=$((SECONDS + $1))
  shift
  while ((SECONDS < end)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.25
  done
  "$@" >/dev/null 2>&1
}

# --- Alertmanager with the kit's configuration: the inhibition.
mkdir -p "$work/am"
prometheus-alertmanager --config.file="$kit/alertmanager.yml" --storage.path="$work/am" \
  --web.listen-address=127.0.0.1:$am_port --cluster.listen-address= >"$work/alertmanager.log" 2>&1 &
pids+=($!)
am="http://127.0.0.1:$am_port"
until_ok 120 get "$am/-/ready" || fail "alertmanager did not start"
amtool --alertmanager.url="$am" alert add QuorixServeDown site=east instance=serve-east:9563 \
  job=quorix severity=critical
amtool --alertmanager.url="$am" alert add QuorixSwitchDown site=east switch=02510a4d0101 \
  severity=critical
amtool --alertmanager.url="$am" alert add QuorixSwitchDown site=west switch=02510a4d0102 \
  severity=critical
# The state of each alert as Alertmanager has it: "site alertname state".
am_states() {
  get "$am/api/v2/alerts" | jq -r '.[] | "\(.labels.site) \(.labels.alertname) \(.status.state)"' |
    sort
}
want=$'east QuorixServeDown active\neast QuorixSwitchDown suppressed\nwest QuorixSwitchDown active'
states_are() { test "$(am_states)" = "$1"; }
until_ok 40 states_are "$want" ||
  fail "inhibition: got $(am_states | tr '\n' ';'), want $(tr '\n' ';' <<<"$want")"
echo "ok: the switch alert of a site whose serve is down is held back, another site's is not"
# Ended, the site's alert frees its switch's.
amtool --alertmanager.url="$am" alert add QuorixServeDown site=east instance=serve-east:9563 \
  job=quorix severity=critical --end="$(date -u -d '-1 min' +%Y-%m-%dT%H:%M:%SZ)"
until_ok 40 sh -c "curl -sS --max-time 5 '$am/api/v2/alerts?active=true&inhibited=false' |
  jq -e '[.[] | select(.labels.site==\"east\" and .labels.alertname==\"QuorixSwitchDown\")] | length == 1'" ||
  fail "the switch alert stayed held back after its site's alert ended"
echo "ok: it is sent once the site's alert has ended"

# --- A serve watching three simulated switches and one address that never answers.
"$lab" exec sw1 "$sim" --ecf "$ecf" --count 3 --first-ip 10.77.2.1 --prefix 16 \
  --set reply=unicast --add-addresses eth0 --quiet --run-seconds 200 >"$work/sim.log" 2>&1 &
pids+=($!)
mkdir -p "$work/serve/cfg"
cp "$cli" "$work/serve/quorix-cli"
cp "$ecf" "$work/serve/cfg/define.ecf"
"$work/serve/quorix-cli" serve --listen 127.0.0.1:$serve_port --interval 2 \
  --target 10.77.2.1 --target 10.77.2.2 --target 10.77.2.3 --target 10.77.2.9 \
  >"$work/serve.log" 2>&1 &
pids+=($!)
until_ok 120 get "http://127.0.0.1:$serve_port/healthz" || fail "serve did not start"

# Prometheus with the kit's central configuration and rules, faster: the
# scrape and evaluation every second, the availability group every 5 s (else
# the day's figure waits up to 4 minutes for its first evaluation).
mkdir -p "$work/prom/data"
for f in quorix-alerts.yml quorix-recording.yml; do
  sed -e 's/interval: 4m$/interval: 5s/' "$kit/$f" >"$work/prom/$f"
done
grep -q 'interval: 5s' "$work/prom/quorix-recording.yml" ||
  fail "the availability group's interval in quorix-recording.yml is not the 4m this test speeds up"
sed -e 's/^\(  *\)scrape_interval: 15s.*/\1scrape_interval: 1s/' \
  -e 's/^\(  *\)evaluation_interval: 15s.*/\1evaluation_interval: 1s/' \
  -e 's/^\(  *\)scrape_timeout: 10s.*/\1scrape_timeout: 1s/' \
  -e "s/127.0.0.1:9093/127.0.0.1:$am_port/" \
  -e '/^  - job_name: quorix$/,$d' "$kit/prometheus-central.yml" >"$work/prom/prometheus.yml"
cat >>"$work/prom/prometheus.yml" <<EOF
  - job_name: quorix
    static_configs:
      - targets: ['127.0.0.1:$serve_port']
        labels:
          site: lab
EOF
promtool check config "$work/prom/prometheus.yml" >/dev/null || fail "the lab's configuration"
prometheus --config.file="$work/prom/prometheus.yml" --storage.tsdb.path="$work/prom/data" \
  --web.listen-address=127.0.0.1:$prom_port >"$work/prometheus.log" 2>&1 &
pids+=($!)
prom="http://127.0.0.1:$prom_port"
until_ok 120 get "$prom/-/ready" || fail "prometheus did not start"
query() { get --data-urlencode "query=$1" "$prom/api/v1/query"; }
count() { query "$1" | jq -r 'if .status == "success" then .data.result | length else -1 end'; }
# has <query> <test operator> <number>: the query's series number so.
has() { test "$(count "$1")" "$2" "$3"; }

until_ok 60 has quorix_switch_up = 4 || fail "prometheus did not get the switches: $(query quorix_switch_up)"
until_ok 20 has quorix_switch_info -ge 3 || fail "prometheus did not get the switches' texts"

# --- The relayed layouts: a site's Prometheus (prometheus-remote-write.yml) sends
# to a central one (prometheus-remote-write-central.yml) and is federated by
# another (prometheus-federation.yml); when it stops, both say the site is lost.
faster() {
  sed -e 's/^\(  *\)scrape_interval: 15s.*/\1scrape_interval: 1s/' \
    -e 's/^\(  *\)evaluation_interval: 15s.*/\1evaluation_interval: 1s/' \
    -e 's/^\(  *\)scrape_timeout: 10s.*/\1scrape_timeout: 1s/' \
    -e "s/127.0.0.1:9093/127.0.0.1:$am_port/" "$@"
}
# start_prometheus <name> <port> [flags...]: its configuration is $work/<name>/prometheus.yml.
start_prometheus() {
  mkdir -p "$work/$1/data"
  for f in quorix-alerts.yml quorix-relayed-alerts.yml quorix-recording.yml; do
    cp "$kit/$f" "$work/$1/"
  done
  promtool check config "$work/$1/prometheus.yml" >/dev/null || fail "the lab's $1 configuration"
  prometheus --config.file="$work/$1/prometheus.yml" --storage.tsdb.path="$work/$1/data" \
    --web.listen-address="127.0.0.1:$2" "${@:3}" >"$work/$1.log" 2>&1 &
  pids+=($!)
  until_ok 120 get "http://127.0.0.1:$2/-/ready" || fail "prometheus $1 did not start"
}
rw_port=19091 site_port=19092 fed_port=19094
mkdir -p "$work/central-rw" "$work/site" "$work/central-fed"
faster "$kit/prometheus-remote-write-central.yml" >"$work/central-rw/prometheus.yml"
start_prometheus central-rw $rw_port --web.enable-remote-write-receiver
faster -e "s|https://prometheus.central.example:9090|http://127.0.0.1:$rw_port|" \
  -e "s/127.0.0.1:9563/127.0.0.1:$serve_port/" -e 's/site: site-a .*/site: lab/' \
  "$kit/prometheus-remote-write.yml" >"$work/site/prometheus.yml"
start_prometheus site $site_port
site_pid=${pids[-1]}
faster -e '/^    static_configs:$/,$d' "$kit/prometheus-federation.yml" >"$work/central-fed/prometheus.yml"
cat >>"$work/central-fed/prometheus.yml" <<END
    static_configs:
      - targets: ['127.0.0.1:$site_port']
        labels:
          site: lab
END
start_prometheus central-fed $fed_port
# has_at <port> <query> <operator> <number>
has_at() {
  local n
  n=$(curl -sS --max-time 5 --data-urlencode "query=$2" "http://127.0.0.1:$1/api/v1/query" |
    jq -r 'if .status == "success" then .data.result | length else -1 end')
  test "$n" "$3" "$4"
}
for port in $rw_port $fed_port; do
  until_ok 60 has_at "$port" 'quorix_switch_up{site="lab"}' = 4 ||
    fail "the central Prometheus on $port did not get the site's switches"
  until_ok 20 has_at "$port" 'up{job="quorix",site="lab"} == 1' = 1 ||
    fail "the central Prometheus on $port did not get the site's serve's up"
done
echo "ok: both central Prometheus get the site's switches and its serve's up"
kill "$site_pid"
until_ok 120 has_at $fed_port 'ALERTS{alertname="QuorixSitePrometheusDown",alertstate="firing",site="lab"}' = 1 ||
  fail "federation: no QuorixSitePrometheusDown for the stopped site"
until_ok 150 has_at $rw_port 'ALERTS{alertname="QuorixSiteSilent",alertstate="firing",site="lab"}' = 1 ||
  fail "remote write: no QuorixSiteSilent for the stopped site"
echo "ok: a site's Prometheus stopped is a lost site, by federation and by remote write"
[ "$(count 'quorix_switch_info{switch=""}')" = 0 ] ||
  fail "serve's quorix_switch_info has no switch label: the kit is written for series keyed by it"

# The down switch's alert fires (for 15 s) and the day's availability is recorded.
until_ok 120 has 'ALERTS{alertname="QuorixSwitchDown",alertstate="firing",site="lab"}' = 1 ||
  fail "QuorixSwitchDown did not fire for the switch that never answers"
until_ok 60 has 'switch:quorix_switch_up:avg1d' = 4 ||
  fail "no availability recorded"

# Every query of the dashboard, for the site and for all sites.
dash=$kit/grafana/quorix-fleet.json
jq -e '.templating.list[] | select(.name == "site")' "$dash" >/dev/null || fail "no site variable"
get "$prom/api/v1/label/site/values?match[]=quorix_build_info" | jq -e '.data | index("lab")' \
  >/dev/null || fail "the site variable's query finds no site"
n=0 bad=0
while IFS= read -r expr; do
  for site in lab '.*'; do
    q=${expr//\$site/$site}
    reply=$(query "$q")
    if [ "$(jq -r .status <<<"$reply")" != success ]; then
      echo "query fails: $q: $(jq -r .error <<<"$reply")" >&2
      bad=$((bad + 1))
    elif [ "$(jq -r '.data.result | length' <<<"$reply")" = 0 ]; then
      echo "query returns nothing: $q" >&2
      bad=$((bad + 1))
    fi
    n=$((n + 1))
  done
done < <(jq -r '.. | objects | select(has("expr")) | .expr' "$dash")
[ "$n" -gt 0 ] || fail "no query in the dashboard"
[ "$bad" = 0 ] || fail "$bad of $n dashboard queries fail or return nothing"
echo "ok: all $n dashboard queries answer with data"
# The timeline's join names the switches.
[ "$(count 'quorix_switch_up{site="lab"} * ignoring(mac, ip, name, product, location, ip_mode, protocol_version) group_left(name, ip) quorix_switch_info{ip="10.77.2.9"}')" = 1 ] ||
  fail "the join does not name the switch that never answers"
