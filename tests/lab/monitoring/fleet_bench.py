#!/usr/bin/env python3
"""A fleet in the lab: N sites, each a namespace with one quorix-cli serve (15 s
period) and one with its simulated switches, and a central Prometheus and
Alertmanager running the kit of docs/monitoring as shipped (prometheus-central.yml
with only the sites' addresses put in, its rules, alertmanager.yml), whose webhook
is a receiver of this bench's own. Prints the scrape cost per site, the central
memory per 1,000 switches, and the latencies (min, median, max over the sites)
from a switch's last answer to its alert at the receiver and from a site's loss
(its serve's link cut) to its alert. Fails only when the run itself breaks;
exits 77 (skipped) when serve's series lack the `switch` label the kit is
written for.

Run in the PC namespace of `scripts/lab run one --switches 2N`:
  fleet_bench.py <quorix-cli> <quorix-switch-sim> <define.ecf> <docs/monitoring>
QUORIX_FLEET_SITES (default 40, at most 120) and QUORIX_FLEET_SWITCHES (switches
a site, default 256, at most 512).
"""
import http.server
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

CLI, SIM, ECF, KIT = sys.argv[1:5]
LAB = os.environ["QUORIX_LAB"]
SITES = max(1, min(120, int(os.environ.get("QUORIX_FLEET_SITES", "40"))))
PER_SITE = max(1, min(512, int(os.environ.get("QUORIX_FLEET_SWITCHES", "256"))))
PERIOD = 15
PROM = "http://127.0.0.1:9090"
AM = "http://127.0.0.1:9093"


def log(text):
    print(text, flush=True)


def fail(text):
    log("FAIL: " + text)
    sys.exit(1)


def serve_node(i):
    return "sw%d" % (2 * i - 1)


def sim_node(i):
    return "sw%d" % (2 * i)


def serve_address(i):
    return "10.77.1.%d" % (2 * i - 1)


def site_name(i):
    return "site-%02d" % i


def switch_ip(i, k):
    """Site i's switch k (0-based): 10.77.(20 + 2i).1 onwards."""
    n = ((10 << 24) | (77 << 16) | ((20 + 2 * i) << 8) | 1) + k
    return "%d.%d.%d.%d" % (n >> 24, (n >> 16) & 255, (n >> 8) & 255, n & 255)


def switch_mac(ip):
    """The simulator's MAC for a generated switch: 02:51 and its address."""
    return "0251" + "".join("%02x" % int(b) for b in ip.split("."))


def namespace(node):
    """The node's namespace; "" when the lab has no such node."""
    return subprocess.run([LAB, "ns", node], capture_output=True, text=True).stdout.strip()


def get(url, timeout=10):
    with urllib.request.urlopen(url, timeout=timeout) as reply:
        return reply.read()


def query(promql):
    url = PROM + "/api/v1/query?" + urllib.parse.urlencode({"query": promql})
    try:
        reply = json.loads(get(url))
    except (OSError, ValueError):
        return []
    return reply["data"]["result"] if reply.get("status") == "success" else []


def scalar(promql, default=float("nan")):
    result = query(promql)
    return float(result[0]["value"][1]) if result else default


def own_metrics(url):
    """The unlabelled samples of a /metrics page (Prometheus's own figures)."""
    out = {}
    for line in get(url).decode().splitlines():
        parts = line.split()
        if len(parts) == 2 and not line.startswith("#") and "{" not in parts[0]:
            try:
                out[parts[0]] = float(parts[1])
            except ValueError:
                pass
    return out


def wait_for(what, seconds, check):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if check():
            return
        time.sleep(0.5)
    fail(what)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_bytes(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


class Receiver(http.server.BaseHTTPRequestHandler):
    """Alertmanager's webhook: each firing alert with the time it arrived."""
    firing = []
    lock = threading.Lock()

    def do_POST(self):
        length = min(int(self.headers.get("Content-Length", "0")), 16 << 20)
        body = self.rfile.read(length)
        now = time.time()
        try:
            alerts = json.loads(body).get("alerts", [])
        except ValueError:
            alerts = []
        with Receiver.lock:
            for a in alerts:
                if a.get("status") == "firing":
                    Receiver.firing.append((now, a.get("labels", {})))
        self.send_response(200)
        self.end_headers()

    def log_message(self, *args):
        pass


def first_firing(alertname, since, key):
    """site -> the first arrival of alertname after since, by key(labels)."""
    out = {}
    with Receiver.lock:
        for when, labels in Receiver.firing:
            if labels.get("alertname") == alertname and when >= since:
                k = key(labels)
                if k is not None and k not in out:
                    out[k] = when
    return out


def spread(values):
    if not values:
        return "none"
    return "%.1f / %.1f / %.1f s" % (min(values), statistics.median(values), max(values))


def main():
    # A timeout's TERM ends the run through the finally below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    work = tempfile.mkdtemp(prefix="quorix-fleet.")
    procs = []

    def start(argv, logname):
        f = open(os.path.join(work, logname), "w")
        p = subprocess.Popen(argv, stdout=f, stderr=subprocess.STDOUT)
        procs.append(p)
        return p

    try:
        run(work, start)
    finally:
        for p in reversed(procs):
            p.terminate()
        for p in procs:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        shutil.rmtree(work, ignore_errors=True)


def run(work, start):
    if not namespace(sim_node(SITES)):
        fail("the lab has too few nodes for %d sites (configure with QUORIX_FLEET_SITES=%d)"
             % (SITES, SITES))
    total = SITES * PER_SITE
    log("fleet: %d sites of %d switches (%d), period %d s" % (SITES, PER_SITE, total, PERIOD))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 5001), Receiver)
    threading.Thread(target=server.serve_forever, daemon=True).start()

    # The switches, then one serve a site. One binary, linked into each site's
    # folder: its configuration folder is the one beside it.
    for i in range(1, SITES + 1):
        start([LAB, "exec", sim_node(i), SIM, "--ecf", ECF, "--count", str(PER_SITE),
               "--first-ip", switch_ip(i, 0), "--prefix", "16", "--set", "reply=unicast",
               "--add-addresses", "eth0", "--quiet", "--run-seconds", "1800"], "sim%d.log" % i)
    serves = []
    for i in range(1, SITES + 1):
        folder = os.path.join(work, "site%d" % i)
        os.makedirs(os.path.join(folder, "cfg"))
        exe = os.path.join(folder, "quorix-cli")
        try:
            os.link(CLI, exe)
        except OSError:
            shutil.copy(CLI, exe)
        shutil.copy(ECF, os.path.join(folder, "cfg", "define.ecf"))
        argv = [LAB, "exec", serve_node(i), exe, "serve", "--listen",
                serve_address(i) + ":9563", "--interval", str(PERIOD)]
        for k in range(PER_SITE):
            argv += ["--target", switch_ip(i, k)]
        serves.append(start(argv, "serve%d.log" % i))

    # The kit as shipped, but for the sites' addresses.
    prom_dir = os.path.join(work, "prometheus")
    os.makedirs(os.path.join(prom_dir, "data"))
    for f in ("quorix-alerts.yml", "quorix-recording.yml"):
        shutil.copy(os.path.join(KIT, f), prom_dir)
    with open(os.path.join(KIT, "prometheus-central.yml")) as f:
        shipped = f.read()
    head = shipped[:shipped.index("  - job_name: quorix\n")]
    targets = "".join("      - targets: ['%s:9563']\n        labels:\n          site: %s\n"
                      % (serve_address(i), site_name(i)) for i in range(1, SITES + 1))
    with open(os.path.join(prom_dir, "prometheus.yml"), "w") as f:
        f.write(head + "  - job_name: quorix\n    static_configs:\n" + targets)
    prometheus = start(["prometheus", "--config.file=" + os.path.join(prom_dir, "prometheus.yml"),
                        "--storage.tsdb.path=" + os.path.join(prom_dir, "data"),
                        "--web.listen-address=127.0.0.1:9090"], "prometheus.log")
    os.makedirs(os.path.join(work, "alertmanager"))
    alertmanager = start(["prometheus-alertmanager",
                          "--config.file=" + os.path.join(KIT, "alertmanager.yml"),
                          "--storage.path=" + os.path.join(work, "alertmanager"),
                          "--web.listen-address=127.0.0.1:9093", "--cluster.listen-address="],
                         "alertmanager.log")

    def all_up():
        return scalar("count(quorix_switch_up == 1)", 0) == total
    wait_for("not every switch read up within 3 minutes", 180, all_up)
    log("every switch up at the central Prometheus")
    if query('quorix_switch_info{switch=""}'):
        sys.exit("serve's quorix_switch_info has no switch label: the kit is written for series "
                 "keyed by it")

    # Steady state: two minutes of scrapes.
    cpu0 = [cpu_seconds(p.pid) for p in serves]
    pcpu0 = cpu_seconds(prometheus.pid)
    t0 = time.time()
    time.sleep(120)
    elapsed = time.time() - t0
    serve_cpu = [(cpu_seconds(p.pid) - c) / elapsed for p, c in zip(serves, cpu0)]
    prom_cpu = (cpu_seconds(prometheus.pid) - pcpu0) / elapsed
    durations = [float(r["value"][1]) for r in
                 query('avg_over_time(scrape_duration_seconds{job="quorix"}[2m])')]
    samples = scalar('max(scrape_samples_scraped{job="quorix"})', 0)
    body = get("http://%s:9563/metrics" % serve_address(1))
    serve_rss = [rss_bytes(p.pid) for p in serves]
    prom_rss = rss_bytes(prometheus.pid)
    am_rss = rss_bytes(alertmanager.pid)
    own = own_metrics(PROM + "/metrics")
    heap = own.get("go_memstats_heap_inuse_bytes", 0)
    series = own.get("prometheus_tsdb_head_series", 0)

    # One switch a site stops answering: its address leaves the simulator's link.
    lost = {site_name(i): switch_ip(i, PER_SITE // 2) for i in range(1, SITES + 1)}
    cut_at = time.time()
    for i in range(1, SITES + 1):
        subprocess.run(["ip", "-n", namespace(sim_node(i)), "addr", "del",
                        lost[site_name(i)] + "/16", "dev", "eth0"], check=True)

    def switch_key(labels):
        site = labels.get("site")
        if site in lost and (labels.get("ip") == lost[site] or
                             labels.get("switch") == switch_mac(lost[site])):
            return site
        return None

    def switch_alerts():
        return len(first_firing("QuorixSwitchDown", cut_at, switch_key)) == SITES
    wait_for("not every site's lost switch alerted within 4 minutes", 240, switch_alerts)
    arrived = first_firing("QuorixSwitchDown", cut_at, switch_key)
    last_answer = {}
    for r in query("quorix_switch_last_answer_timestamp_seconds * ignoring(mac, ip, name, product, "
                   "location, ip_mode, protocol_version) group_left(ip) quorix_switch_info"):
        last_answer[(r["metric"].get("site"), r["metric"].get("ip"))] = float(r["value"][1])
    if not last_answer:  # series still keyed by mac, ip and name
        for r in query("quorix_switch_last_answer_timestamp_seconds"):
            last_answer[(r["metric"].get("site"), r["metric"].get("ip"))] = float(r["value"][1])
    switch_latency = [arrived[s] - last_answer[(s, lost[s])] for s in arrived
                      if (s, lost[s]) in last_answer]
    cut_latency = [arrived[s] - cut_at for s in arrived]
    others = [lbl for when, lbl in Receiver.firing
              if when >= cut_at and lbl.get("alertname") == "QuorixSwitchDown"
              and switch_key(lbl) is None]
    for i in range(1, SITES + 1):
        subprocess.run(["ip", "-n", namespace(sim_node(i)), "addr", "add",
                        lost[site_name(i)] + "/16", "dev", "eth0"], check=True)
    wait_for("the lost switches did not answer again within 2 minutes", 120, all_up)

    # Every site is lost: its serve's link is cut.
    site_cut = time.time()
    for i in range(1, SITES + 1):
        subprocess.run(["ip", "-n", namespace(serve_node(i)), "link", "set", "eth0", "down"],
                       check=True)

    def site_alerts():
        return len(first_firing("QuorixServeDown", site_cut, lambda l: l.get("site"))) == SITES
    wait_for("not every lost site alerted within 4 minutes", 240, site_alerts)
    site_arrived = first_firing("QuorixServeDown", site_cut, lambda l: l.get("site"))
    site_latency = [t - site_cut for t in site_arrived.values()]
    time.sleep(30)
    switch_pages = sum(1 for when, lbl in Receiver.firing
                       if when >= site_cut and lbl.get("alertname", "").startswith("QuorixSwitch"))

    per_thousand = total / 1000.0
    log("")
    log("| fleet | %d sites, %d switches |" % (SITES, total))
    log("|---|---|")
    log("| scrape per site: duration (min / median / max of 2 min averages) | %s |"
        % spread([d * 1000 for d in durations]).replace(" s", " ms"))
    log("| scrape per site: samples, bytes (text format) | %d, %d |" % (samples, len(body)))
    log("| serve per site: CPU (median, max) | %.2f %%, %.2f %% of a core |"
        % (100 * statistics.median(serve_cpu), 100 * max(serve_cpu)))
    log("| serve per site: resident (median, max) | %.1f, %.1f MiB |"
        % (statistics.median(serve_rss) / 2**20, max(serve_rss) / 2**20))
    log("| central Prometheus: resident, per 1,000 switches | %.0f MiB, %.1f MiB |"
        % (prom_rss / 2**20, prom_rss / 2**20 / per_thousand))
    log("| central Prometheus: heap in use per 1,000 switches; head series | %.1f MiB; %d |"
        % (heap / 2**20 / per_thousand, series))
    log("| central Prometheus: CPU | %.1f %% of a core |" % (100 * prom_cpu))
    log("| Alertmanager: resident | %.0f MiB |" % (am_rss / 2**20))
    log("| switch's last answer to its alert at the receiver (min / median / max) | %s |"
        % spread(switch_latency))
    log("| switch's address gone to its alert | %s |" % spread(cut_latency))
    log("| site's link cut to its alert at the receiver | %s |" % spread(site_latency))
    log("| other switches' alerts during the switch phase; switch alerts after the sites' loss | %d; %d |"
        % (len(others), switch_pages))


if __name__ == "__main__":
    main()
