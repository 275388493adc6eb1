// quorix-cli serve in the lab with the parts an admin runs against it: Debian's
// prometheus scraping it and answering queries, promtool linting its output,
// headless chromium loading its page; a hostile switch name on both; a client
// with an oversized header while the polls go on; clients trickling requests
// from every place while another address scrapes; systemd's notify socket read,
// and never read.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "devices/monitor_file.h"
#include "lab/cli/cli_process.h"
#include "lab/cli/http_client.h"
#include "lab/cli/lab_faces.h"
#include "lab/devices/lab_app.h"
#include "lab/support/hostile_sender.h"
#include "lab/support/lab_support.h"
#include "net/relay_client.h"
#include "platform/file_io.h"
#include "protocol/text_codec.h"
#include "settings/ecf_load.h"
#include "settings/settings.h"
#include "watch/poller.h"

namespace quorix::lab {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// Fixed loopback ports: while one test's server still holds its port, the next cannot listen on
// it, so each server is stopped before its test ends.
constexpr int kServePort = 19563;
constexpr int kPrometheusPort = 19090;
// In seconds. It is handed to serve as --interval, and the tests derive their waits from it; the
// page test also expects it as the refresh time, written there as a plain 2.
constexpr double kPeriod = 2.0;
// quote, backslash, newline, <i>, ESC, an invalid byte; and what both outputs make of it
constexpr const char* kHostileHex = "61225c620a3c693e1bff";
// Each of the two control bytes becomes "?", and the invalid byte becomes U+FFFD, which is EF BF
// BD in UTF-8. Quote, backslash and angle brackets stay: escaping them is left to each output
// format.
const std::string kHostileShown = "a\"\\b?<i>?\xEF\xBF\xBD";

// Bytes other than letters, digits, "_", "." and "-" become %XX, so "quorix_switch_up == 1" turns
// into "quorix_switch_up%20%3D%3D%201". The loop takes unsigned char because isalnum is undefined
// for negative values.
std::string UrlEncode(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '_' || c == '.' || c == '-') {
      out += static_cast<char>(c);
    } else {
      // Room for "%", two hex digits and the terminating zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// The stream is closed at the end of its statement, so the content is complete when the path is
// returned. It creates no folders: a folder in name must exist already.
std::string WriteWorkFile(const std::string& name, const std::string& content) {
  const std::filesystem::path p = CliWorkFolder() / name;
  std::ofstream(p, std::ios::binary) << content;
  return p.string();
}

// serve with the work folder's cfg/ (its monitor.cfg) and args.
struct Serve : ServeProcess {
  explicit Serve(const std::vector<std::string>& args) : ServeProcess(kServePort, kPeriod, args) {}
};

// The metrics line that starts with prefix, or "".
std::string MetricsLine(const std::string& metrics, const std::string& prefix) {
  // The line break before prefix ties the match to the start of a line, which also means that the
  // very first line is not found.
  const size_t at = metrics.find("\n" + prefix);
  if (at == std::string::npos) return "";
  // The text runs from after that break to the next one: in "a\nxy 1\n" with prefix "xy", the
  // break is at 1 and the next at 6, so 6 - 1 - 1 = 4 characters give "xy 1". Without a closing
  // break, substr stops at the end of the text.
  return metrics.substr(at + 1, metrics.find('\n', at + 1) - at - 1);
}

std::unique_ptr<Simulator> Switch(const std::string& node, const std::string& ip) {
  return std::make_unique<Simulator>(
      node, std::vector<std::string>{"--count", "1", "--first-ip", ip, "--prefix", "16", "--quiet"},
      false);
}

// The name is given in hex, so its line break does not end the line of the simulator's
// configuration. The location carries markup as plain text, for the checks on the page and on the
// labels.
std::unique_ptr<Simulator> HostileSwitch() {
  const std::string cfg =
      WriteWorkFile("hostile.cfg", "ip=10.77.1.3 prefix=16 system-hex=" + std::string(kHostileHex) +
                                       " location=\"<b>rack</b>\"\n");
  return std::make_unique<Simulator>("sw3", std::vector<std::string>{"--config", cfg, "--quiet"},
                                     false);
}

class Prometheus {
 public:
  Prometheus() {
    const std::string dir = (CliWorkFolder() / "prometheus").string();
    std::filesystem::create_directories(dir + "/data");
    WriteWorkFile("prometheus/prometheus.yml",
                  "global:\n  scrape_interval: 500ms\n  evaluation_interval: 500ms\n"
                  "scrape_configs:\n  - job_name: quorix\n    static_configs:\n"
                  "      - targets: ['127.0.0.1:" +
                      std::to_string(kServePort) + "']\n");
    pid_ = fork();
    if (pid_ == 0) {
      const std::string log = dir + "/log";
      FILE* f = std::freopen(log.c_str(), "w", stderr);
      (void)f;
      dup2(2, 1);
      const std::string config = "--config.file=" + dir + "/prometheus.yml";
      const std::string data = "--storage.tsdb.path=" + dir + "/data";
      const std::string web = "--web.listen-address=127.0.0.1:" + std::to_string(kPrometheusPort);
      execlp("prometheus", "prometheus", config.c_str(), data.c_str(), web.c_str(),
             "--storage.tsdb.retention.time=1h", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Prometheus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(milliseconds(100));
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  // The result vector of an instant query (empty on any failure).
  json Query(const std::string& promql) {
    HttpReply r = Get(kPrometheusPort, "/api/v1/query?query=" + UrlEncode(promql));
    json j = json::parse(r.body, nullptr, false);
    if (j.is_discarded() || j.value("status", "") != "success") return json::array();
    return j["data"]["result"];
  }
  // A switch's series joined with its texts, as docs/metrics.md says.
  static std::string WithTexts(const std::string& promql) {
    return "(" + promql +
           ") * ignoring(mac, ip, name, product, location, ip_mode, protocol_version) "
           "group_left(mac, ip, name) quorix_switch_info";
  }
  // The value of the one series of promql with label ip, or "" while there is none.
  std::string ValueFor(const std::string& promql, const std::string& ip) {
    for (const json& series : Query(promql)) {
      if (series["metric"].value("ip", "") == ip) return series["value"][1].get<std::string>();
    }
    return "";
  }

 private:
  pid_t pid_ = -1;
};

TEST(ServeLab, PrometheusSeesTheAnsweringSwitchesUpAndOneThatStopsDownWithinTwoPeriods) {
  auto steady = Switch("sw1", "10.77.1.1");
  auto stopping = Switch("sw2", "10.77.1.2");
  auto hostile = HostileSwitch();
  ASSERT_TRUE(steady->running() && stopping->running() && hostile->running());
  WriteMonitorFile({0x0A4D0101, 0x0A4D0102});
  Serve serve({"--target", "10.77.1.3"});
  ASSERT_TRUE(serve.Ready()) << serve.process.OutSoFar();

  // The output as a scraper reads it passes promtool's checks, in the text format.
  std::this_thread::sleep_for(milliseconds(500));
  HttpReply metrics = Get(kServePort, "/metrics");
  ASSERT_EQ(metrics.status, 200);
  EXPECT_NE(metrics.headers.find("Content-Type: text/plain; version=0.0.4; charset=utf-8"),
            std::string::npos)
      << metrics.headers;
  const std::string file = WriteWorkFile("metrics.txt", metrics.body);
  auto [lint, lintOut] = ShellOutput("promtool check metrics < " + file + " 2>&1");
  EXPECT_EQ(lint, 0) << lintOut << metrics.body;
  HttpReply om = Get(kServePort, "/metrics",
                     "Accept: application/openmetrics-text;version=1.0.0,text/plain;q=0.5\r\n");
  EXPECT_NE(om.headers.find("Content-Type: application/openmetrics-text; version=1.0.0"),
            std::string::npos);
  EXPECT_TRUE(om.body.ends_with("# EOF\n"));

  Prometheus prometheus;
  const auto until = Clock::now() + seconds(30);
  json up;
  while (Clock::now() < until) {
    up = prometheus.Query(Prometheus::WithTexts("quorix_switch_up == 1"));
    if (up.size() == 3) break;
    std::this_thread::sleep_for(milliseconds(250));
  }
  ASSERT_EQ(up.size(), 3u) << up.dump();
  std::set<std::string> ips;
  for (const json& s : up) ips.insert(s["metric"].value("ip", ""));
  EXPECT_EQ(ips, (std::set<std::string>{"10.77.1.1", "10.77.1.2", "10.77.1.3"}));
  // The hostile name reached Prometheus as one label, its controls replaced.
  std::string hostileName;
  for (const json& s : prometheus.Query("quorix_switch_info")) {
    if (s["metric"].value("ip", "") == "10.77.1.3") hostileName = s["metric"].value("name", "");
  }
  EXPECT_EQ(hostileName, kHostileShown);
  EXPECT_EQ(prometheus.Query("quorix_switch_info{location=\"<b>rack</b>\"}").size(), 1u);

  stopping->Stop();
  const auto stopped = Clock::now();
  std::string value;
  while (Clock::now() < stopped + milliseconds(static_cast<int>(2 * kPeriod * 1000))) {
    value = prometheus.ValueFor(Prometheus::WithTexts("quorix_switch_up"), "10.77.1.2");
    if (value == "0") break;
    std::this_thread::sleep_for(milliseconds(100));
  }
  const double took = std::chrono::duration<double>(Clock::now() - stopped).count();
  EXPECT_EQ(value, "0") << "after " << took << " s";
  std::printf("a stopped switch read 0 from Prometheus after %.1f s (period %.0f s)\n", took,
              kPeriod);
  EXPECT_EQ(prometheus.ValueFor(Prometheus::WithTexts("quorix_switch_up"), "10.77.1.1"), "1");
  // A switch's series are named by its MAC alone; the stalled loop reads 0.
  EXPECT_EQ(prometheus.ValueFor("quorix_switch_up{switch=\"02510a4d0101\"}", ""), "1");
  EXPECT_EQ(prometheus.ValueFor("quorix_poll_loop_stalled", ""), "0");
  // The last round was judged within two periods.
  EXPECT_NE(prometheus.ValueFor("time() - quorix_last_round_timestamp_seconds < 2 * "
                                "quorix_poll_interval_seconds",
                                ""),
            "");
  EXPECT_EQ(prometheus.ValueFor("quorix_switches{state=\"down\"}", ""), "1");
  // The journal's line for it; the hostile name reached the log defused.
  const std::string log = serve.Stop().err;
  EXPECT_NE(log.find("switch 10.77.1.2 (switch-001, 02510a4d0102) does not answer\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
}

TEST(ServeLab, HeadlessChromiumShowsEachSwitchsRowWithTheHostileNameAsText) {
  auto steady = Switch("sw1", "10.77.1.1");
  auto hostile = HostileSwitch();
  ASSERT_TRUE(steady->running() && hostile->running());
  WriteMonitorFile({});
  Serve serve({"--target", "10.77.1.1", "--target", "10.77.1.3", "--target", "10.77.1.9"});
  ASSERT_TRUE(serve.Ready());
  std::this_thread::sleep_for(milliseconds(static_cast<int>(kPeriod * 1000 + 500)));

  const std::string profile = (CliWorkFolder() / "chromium-profile").string();
  std::filesystem::remove_all(profile);
  std::string flags =
      "--headless --disable-gpu --disable-background-networking --disable-component-update "
      "--disable-sync --no-first-run --user-data-dir=" +
      profile;
  if (geteuid() == 0) flags += " --no-sandbox";  // chromium refuses root with its sandbox
  const auto load = [&](const std::string& target) {
    return ShellOutput("chromium " + flags + " --dump-dom 'http://127.0.0.1:" +
                           std::to_string(kServePort) + target + "' 2>/dev/null",
                       90);
  };
  auto [status, dom] = load("/");
  ASSERT_EQ(status, 0) << dom;
  // The browser's own serialisation of what it parsed: the rows, and the hostile
  // texts as text, not as elements.
  for (const std::string row : {
           "<tr class=\"up\"><td>10.77.1.1</td><td>02510a4d0101</td><td>switch-001</td>",
           "<tr class=\"up\"><td>10.77.1.3</td><td>02510a4d0103</td><td>a\"\\b?&lt;i&gt;?"
           "\xEF\xBF\xBD</td><td>QS-2400 Managed Switch</td><td>&lt;b&gt;rack&lt;/b&gt;</td>"
           "<td>up</td>",
           "<tr class=\"down\"><td>10.77.1.9</td><td></td><td></td><td></td><td></td><td>down</td>"
           "<td class=\"strip\"><span class=\"h-",
       }) {
    EXPECT_NE(dom.find(row), std::string::npos) << row << "\n" << dom;
  }
  // The day's strip: unknown before serve started, then the rounds judged so far.
  EXPECT_NE(dom.find("<td class=\"strip\"><span class=\"h-unknown\""), std::string::npos) << dom;
  EXPECT_NE(dom.find("<span class=\"h-down\" style=\"width:"), std::string::npos) << dom;
  EXPECT_NE(dom.find("<span class=\"h-up\" style=\"width:"), std::string::npos) << dom;
  // The form's filter and state, as a browser sends them, pick the rows on the server.
  for (const auto& [target, shown, hidden] : {
           std::tuple<std::string, std::string, std::string>{"/?filter=SWITCH-001&state=&sort=ip",
                                                             "10.77.1.1", "10.77.1.9"},
           {"/?filter=&state=down&sort=name", "10.77.1.9", "10.77.1.1"},
           {"/?filter=%3Ci%3E&state=up&sort=state", "10.77.1.3", "10.77.1.1"},
       }) {
    auto [filteredStatus, filtered] = load(target);
    ASSERT_EQ(filteredStatus, 0) << filtered;
    EXPECT_NE(filtered.find("<td>" + shown + "</td>"), std::string::npos) << target << filtered;
    EXPECT_EQ(filtered.find("<td>" + hidden + "</td>"), std::string::npos) << target << filtered;
    EXPECT_NE(filtered.find("1 of 3 switches shown."), std::string::npos) << target << filtered;
    EXPECT_EQ(filtered.find("<i>"), std::string::npos);
  }
  EXPECT_NE(dom.find("<meta http-equiv=\"refresh\" content=\"2\">"), std::string::npos);
  EXPECT_EQ(dom.find("<i>"), std::string::npos);
  EXPECT_EQ(dom.find("<b>"), std::string::npos);
  EXPECT_EQ(dom.find("<script"), std::string::npos);
}

TEST(ServeLab, OversizedAndStalledClientsAreRefusedWhilePollingGoesOnAndTheFileIsReadAgain) {
  auto steady = Switch("sw1", "10.77.1.1");
  auto second = Switch("sw2", "10.77.1.2");
  ASSERT_TRUE(steady->running() && second->running());
  WriteMonitorFile({0x0A4D0101});
  Serve serve({});
  ASSERT_TRUE(serve.Ready());
  std::this_thread::sleep_for(milliseconds(500));
  const std::string before =
      MetricsLine(Get(kServePort, "/metrics").body, "quorix_switch_last_answer_timestamp_seconds{");
  ASSERT_FALSE(before.empty());

  // Clients (of an address of their own, apart from the scraper's) that send
  // half a header and then nothing: each holds a connection until its request
  // deadline, none holds up the polls.
  std::vector<int> stalled;
  for (int i = 0; i < 8; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in own{}, to{};
    own.sin_family = to.sin_family = AF_INET;
    own.sin_addr.s_addr = htonl(0x7F000005);
    bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own);
    to.sin_port = htons(kServePort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
      send(fd, "GET /metrics HTTP/1.1\r\nHost: x\r\n", 32, MSG_NOSIGNAL);
    stalled.push_back(fd);
  }
  HttpReply big = Get(kServePort, "/metrics", "X-Big: " + std::string(70 * 1024, 'a') + "\r\n");
  EXPECT_TRUE(big.status == 0 || (big.status >= 400 && big.status < 500))
      << big.status << " " << big.headers;
  EXPECT_NE(big.status, 200);

  // The Monitor List file changes: the new switch is watched from the next check.
  WriteMonitorFile({0x0A4D0101, 0x0A4D0102});
  std::this_thread::sleep_for(milliseconds(static_cast<int>(kPeriod * 1000 * 2)));
  const std::string metrics = Get(kServePort, "/metrics").body;
  const std::string after = MetricsLine(metrics, "quorix_switch_last_answer_timestamp_seconds{");
  EXPECT_NE(after, before) << "no answer recorded since the oversized request";
  // Listed without a MAC: named by its address, then by the MAC it answered with.
  EXPECT_NE(metrics.find("quorix_switch_up{switch=\"02510a4d0102\"} 1\n"), std::string::npos)
      << metrics;
  for (int fd : stalled) close(fd);
  EXPECT_EQ(Get(kServePort, "/healthz").status, 200);
  HttpReply post = HttpRequestRaw(
      kServePort,
      "POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc");
  EXPECT_EQ(post.status, 405);
  // A path is compared whole, as it decodes: an encoded NUL does not end it.
  for (const char* path : {"/metrics%00", "/%00", "/healthz%00.txt"})
    EXPECT_EQ(Get(kServePort, path).status, 404) << path;
}

// Clients that each send a request header one byte at a time, a byte every
// gap, and never finish it: an attacker holding the server's connections. A
// connection the server closes (or refuses) is opened again a second later.
class Tricklers {
 public:
  Tricklers(const std::vector<std::string>& from, int each, milliseconds gap) : gap_(gap) {
    for (const std::string& address : from)
      for (int i = 0; i < each; ++i) slots_.push_back({address});
  }
  // Keeps the connections up until stop() is true or limit has passed, then
  // closes them.
  void Run(const std::function<bool()>& stop, Clock::duration limit) {
    constexpr int kMaxOpens = 5000;
    const auto until = Clock::now() + limit;
    while (!stop() && Clock::now() < until) {
      const auto now = Clock::now();
      std::vector<pollfd> fds;
      for (Slot& s : slots_) {
        if (s.fd < 0 && now >= s.next && opened < kMaxOpens) Open(s, now);
        if (s.fd >= 0 && now >= s.next) {
          const char c = s.sent < kLine.size() ? kLine[s.sent] : 'a';
          if (send(s.fd, &c, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) ++s.sent;
          s.next = now + gap_;
        }
        if (s.fd >= 0) fds.push_back({s.fd, POLLIN | POLLRDHUP, 0});
      }
      poll(fds.data(), fds.size(), 50);
      for (const pollfd& p : fds) {
        if (p.revents == 0) continue;
        for (Slot& s : slots_) {
          if (s.fd != p.fd) continue;
          char buf[256];
          if (recv(s.fd, buf, sizeof buf, MSG_DONTWAIT) > 0) break;  // an answer: still open
          Closed(s, Clock::now());
        }
      }
    }
    for (Slot& s : slots_)
      if (s.fd >= 0) Closed(s, Clock::now());
  }

  int opened = 0;
  Clock::duration longest{};  // the longest any connection stayed open

 private:
  struct Slot {
    std::string from;
    int fd = -1;
    size_t sent = 0;
    Clock::time_point opened{}, next{};
  };
  static constexpr std::string_view kLine = "GET /metrics HTTP/1.1\r\nX-Pad: ";

  void Open(Slot& s, Clock::time_point now) {
    s.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in own{}, to{};
    own.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, s.from.c_str(), &own.sin_addr);
    to.sin_port = htons(kServePort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s.fd, reinterpret_cast<sockaddr*>(&own), sizeof own);
    connect(s.fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    s.sent = 0;
    s.opened = s.next = now;
    ++opened;
  }
  void Closed(Slot& s, Clock::time_point now) {
    longest = std::max(longest, now - s.opened);
    close(s.fd);
    s.fd = -1;
    s.next = now + seconds(1);
  }

  milliseconds gap_;
  std::vector<Slot> slots_;
};

TEST(ServeLab, TricklingClientsAreCutAtTheRequestDeadlineAndNeverStarveAScrape) {
  auto steady = Switch("sw1", "10.77.1.1");
  ASSERT_TRUE(steady->running());
  WriteMonitorFile({0x0A4D0101});
  Serve serve({});
  ASSERT_TRUE(serve.Ready());

  // As many connections as the server has places (128), from two addresses,
  // each sending a byte every 2 s (well within the idle time-out), while a
  // third address scrapes five times.
  Tricklers tricklers({"127.0.0.2", "127.0.0.3"}, 64, milliseconds(2000));
  std::atomic<bool> scraped{false};
  const auto start = Clock::now();
  std::thread attack([&] {
    tricklers.Run([&] { return scraped && Clock::now() - start > seconds(14); }, seconds(60));
  });
  std::this_thread::sleep_for(milliseconds(1000));
  int served = 0;
  std::string times;
  for (int i = 0; i < 5; ++i) {
    const auto asked = Clock::now();
    HttpReply r = Get(kServePort, "/metrics", "", "127.0.0.4");
    const double took = std::chrono::duration<double>(Clock::now() - asked).count();
    // Served at once, not once a trickler's deadline frees a place (5 s).
    const bool ok =
        r.status == 200 && r.body.find("quorix_build_info") != std::string::npos && took < 2.0;
    served += ok;
    char figure[48];
    std::snprintf(figure, sizeof figure, " %.3f s%s", took, ok ? "" : " (not served)");
    times += figure;
    std::this_thread::sleep_for(milliseconds(2000));
  }
  scraped = true;
  attack.join();
  const double longest = std::chrono::duration<double>(tricklers.longest).count();
  std::printf(
      "scrapes served beside 128 trickling connections: %d of 5, times:%s; trickling "
      "connections opened %d, the longest open %.1f s\n",
      served, times.c_str(), tricklers.opened, longest);
  EXPECT_EQ(served, 5) << times;
  // Each trickler is cut at the request deadline (5 s), however steadily it sends.
  EXPECT_LT(longest, 9.0);
  EXPECT_EQ(Get(kServePort, "/healthz").status, 200);
}

// The up lines of /metrics once every switch of ips is up (bounded), else what
// there was.
std::string UpOnceAllAnswer(const std::set<std::string>& ips) {
  std::string metrics;
  for (auto until = Clock::now() + seconds(15); Clock::now() < until;) {
    metrics = Get(kServePort, "/metrics").body;
    size_t up = 0;
    for (const std::string& ip : ips) up += UpValue(metrics, ip) == 1;
    if (up == ips.size()) break;
    std::this_thread::sleep_for(milliseconds(250));
  }
  return metrics;
}

// Two ways of finding switches without naming them get the same checks. Most of the 256 addresses
// in the range are silent; they must be left out and not counted as down.
TEST(ServeLab, ARangeOnThePCsNetworkAndDiscoverEveryWatchWhatAnswersOnly) {
  auto one = Switch("sw1", "10.77.1.1");
  auto two = Switch("sw2", "10.77.1.2");
  ASSERT_TRUE(one->running() && two->running());
  WriteMonitorFile({});
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--target", "10.77.1.0/24"},
                                               std::vector<std::string>{"--discover-every", "2"}}) {
    // Made anew for each way and stopped at the end of the round, so the second can listen on the
    // same port.
    Serve serve(args);
    ASSERT_TRUE(serve.Ready());
    const std::string metrics = UpOnceAllAnswer({"10.77.1.1", "10.77.1.2"});
    EXPECT_NE(metrics.find("quorix_switches{state=\"up\"} 2\n"), std::string::npos)
        << args[0] << "\n"
        << metrics;
    // sw3's address holds no switch: not watched, so not down either.
    EXPECT_NE(metrics.find("quorix_switches{state=\"down\"} 0\n"), std::string::npos) << metrics;
    EXPECT_EQ(metrics.find("10.77.1.3"), std::string::npos) << metrics;
  }
}

TEST(ServeLab, AnAddressThatCannotBeSentToReadsDownAloneAndIsLoggedOnce) {
  // A switch set up for a subnet the PC does not have answers a discovery by
  // broadcast, but no poll can reach it; nor can a poll leave for the subnet's
  // broadcast address listed by hand.
  const std::string foreign = WriteWorkFile(
      "unsendable.cfg", "ip=192.168.77.7 prefix=24 mac=02aa00000007 reply=foreign system=far\n");
  Simulator a("sw1",
              {"--count", "1", "--first-ip", "10.77.1.1", "--prefix", "16", "--config", foreign,
               "--add-addresses", "eth0", "--quiet"},
              false);
  auto b = Switch("sw2", "10.77.1.2");
  ASSERT_TRUE(a.running() && b->running());
  WriteMonitorFile({0x0A4D0101, 0x0A4DFFFF});
  Serve serve({"--discover-every", "1"});
  ASSERT_TRUE(serve.Ready());
  // One sample a discovery round: the healthy switches read up in every one once
  // their first round is judged, the unsendable ones down.
  std::string samples, metrics;
  int healthyUp = 0, samplesTaken = 0;
  for (int round = 1; round <= 10; ++round) {
    std::this_thread::sleep_for(milliseconds(1000));
    metrics = Get(kServePort, "/metrics").body;
    const int one = UpValue(metrics, "10.77.1.1"), two = UpValue(metrics, "10.77.1.2");
    samples += " " + std::to_string(round) + ":" + std::to_string(one) + "," + std::to_string(two) +
               "," + std::to_string(UpValue(metrics, "192.168.77.7")) + "," +
               std::to_string(UpValue(metrics, "10.77.255.255"));
    if (round < 4) continue;  // found, then polled and judged
    ++samplesTaken;
    healthyUp += one == 1 && two == 1;
    EXPECT_EQ(UpValue(metrics, "192.168.77.7"), 0) << round << "\n" << metrics;
    EXPECT_EQ(UpValue(metrics, "10.77.255.255"), 0) << round << "\n" << metrics;
  }
  std::cout << "serve with unsendable switches, per discovery round (10.77.1.1, 10.77.1.2, "
               "192.168.77.7, 10.77.255.255):"
            << samples << "\n";
  EXPECT_EQ(healthyUp, samplesTaken) << samples;
  const CliResult r = serve.Stop();
  EXPECT_EQ(Count(r.err, "cannot send to 192.168.77.7"), 1) << r.err;
  EXPECT_EQ(Count(r.err, "cannot send to 10.77.255.255"), 1) << r.err;
  // Listed by address alone, it has told no name or MAC: the log leaves them out.
  EXPECT_EQ(Count(r.err, "switch 10.77.255.255 does not answer\n"), 1) << r.err;
  EXPECT_EQ(Count(r.err, "(, )"), 0) << r.err;
}

TEST(ServeLab, OwnsTheSwitchPortsAndServesTheCommandLinesPolls) {
  auto steady = Switch("sw1", "10.77.1.1");
  ASSERT_TRUE(steady->running());
  WriteMonitorFile({0x0A4D0101});
  Serve serve({});
  ASSERT_TRUE(serve.Ready());
  {
    // What the window is told when it starts beside serve.
    OwnerClaim claim = ClaimEngine(RelayKind::Hello, "serve_lab");
    ASSERT_TRUE(claim.owner) << claim.error;
    EXPECT_FALSE(claim.lock);
    EXPECT_EQ(claim.owner->ownerName(), "quorix-cli serve");
    EXPECT_EQ(claim.owner->ownerFace(), OwnerFace::Command);
  }
  // A command's polls go out through serve and its answers come back to it, while
  // serve's own polls go on.
  CliResult poll = RunCli({"poll", "--once", "--format", "csv", "10.77.1.1", "10.77.1.9"});
  EXPECT_EQ(poll.status, 3) << poll.err;
  EXPECT_NE(poll.out.find("10.77.1.1,02510a4d0101,switch-001,alive\r\n"), std::string::npos)
      << poll.out;
  EXPECT_NE(poll.out.find("10.77.1.9,,,not alive\r\n"), std::string::npos) << poll.out;
  std::this_thread::sleep_for(milliseconds(static_cast<int>(kPeriod * 1000)));
  const std::string metrics = Get(kServePort, "/metrics").body;
  EXPECT_EQ(UpValue(metrics, "10.77.1.1"), 1) << metrics;
  EXPECT_EQ(metrics.find("10.77.1.9"), std::string::npos) << "the command's switch is not serve's";
}

// The test plays systemd's part on a socket of its own and reads what serve sends there while
// starting, running and stopping.
TEST(ServeLab, TellsSystemdWhenItIsReadyPingsTheWatchdogAndSaysWhenItStops) {
  auto steady = Switch("sw1", "10.77.1.1");
  ASSERT_TRUE(steady->running());
  WriteMonitorFile({0x0A4D0101});
  // systemd's side: a datagram socket named in NOTIFY_SOCKET, a watchdog of 2 s.
  const std::string path = (CliWorkFolder() / "notify.sock").string();
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  path.copy(where.sun_path, sizeof where.sun_path - 1);
  // Bound before serve starts, since the first message is sent as soon as it is ready and would
  // otherwise have no receiver.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
  // 200 ms for each recv, so that the loop below gets back to its clock when no message comes.
  timeval tv{0, 200000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setenv("NOTIFY_SOCKET", path.c_str(), 1);
  // In microseconds: 2,000,000 are 2 s. The process inherits both variables when it is started, so
  // they are set before it and removed right after, which keeps them from programs started later.
  setenv("WATCHDOG_USEC", "2000000", 1);
  std::vector<std::string> messages;
  auto readFor = [&](milliseconds span) {
    for (auto until = Clock::now() + span; Clock::now() < until;) {
      char buf[512];
      // A datagram socket gives one whole message per recv, so each entry of messages is one
      // notification.
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n > 0) messages.emplace_back(buf, static_cast<size_t>(n));
    }
  };
  {
    Serve serve({});
    unsetenv("NOTIFY_SOCKET");
    unsetenv("WATCHDOG_USEC");
    // At one ping a second, 3.5 s have room for about three; asking for two below leaves slack on
    // a busy PC.
    readFor(milliseconds(3500));
    ASSERT_FALSE(messages.empty());
    // Ready only once it serves: the first message, with the address in its status.
    EXPECT_EQ(messages[0],
              "READY=1\nSTATUS=serving http://127.0.0.1:" + std::to_string(kServePort) + "/");
    EXPECT_EQ(Get(kServePort, "/healthz").status, 200);
    const auto pings = std::count(messages.begin(), messages.end(), "WATCHDOG=1");
    EXPECT_GE(pings, 2) << "pings every second for a watchdog of 2 s";
    // Emptied here, so that what is found afterwards was sent while serve stopped at the end of
    // this block.
    messages.clear();
  }
  // serve has already ended, and its last messages wait in the socket's queue; this only collects
  // them.
  readFor(milliseconds(300));
  EXPECT_NE(std::find(messages.begin(), messages.end(), "STOPPING=1"), messages.end());
  close(fd);
}

TEST(ServeLab, ANotifySocketNeverReadHoldsUpNeitherThePollsNorTheStop) {
  auto steady = Switch("sw1", "10.77.1.1");
  ASSERT_TRUE(steady->running());
  WriteMonitorFile({0x0A4D0101});
  // systemd's side, stuck: a datagram socket of an abstract name that nobody
  // reads, a watchdog of 1 s (a ping every half second fills its queue soon).
  const std::string name = "quorix-serve-lab-" + std::to_string(getpid());
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  name.copy(where.sun_path + 1, sizeof where.sun_path - 2);
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&where), length), 0);
  setenv("NOTIFY_SOCKET", ("@" + name).c_str(), 1);
  setenv("WATCHDOG_USEC", "1000000", 1);
  Serve serve({});
  unsetenv("NOTIFY_SOCKET");
  unsetenv("WATCHDOG_USEC");
  ASSERT_TRUE(serve.Ready()) << serve.process.OutSoFar();

  std::string samples;
  int healthy = 0;
  for (int second = 1; second <= 20; ++second) {
    std::this_thread::sleep_for(milliseconds(1000));
    const int status = Get(kServePort, "/healthz").status;
    healthy += status == 200;
    samples += " " + std::to_string(status);
  }
  // A command's polls go out through serve's loop.
  const CliResult beside =
      RunCli({"poll", "--once", "--format", "csv", "10.77.1.1"}, "", seconds(20));
  serve.stopped = true;
  serve.process.Signal(SIGTERM);
  const auto signalled = Clock::now();
  const CliResult stop = serve.process.Wait(milliseconds(2000));
  const double took = std::chrono::duration<double>(Clock::now() - signalled).count();
  std::printf(
      "with a notify socket never read, /healthz each second:%s; poll --once beside it: "
      "%d; stopped %.2f s after SIGTERM with status %d\n",
      samples.c_str(), beside.status, took, stop.status);
  EXPECT_EQ(healthy, 20) << samples;
  EXPECT_EQ(beside.status, 0) << beside.err;
  EXPECT_NE(beside.out.find("10.77.1.1,02510a4d0101,switch-001,alive\r\n"), std::string::npos)
      << beside.out;
  EXPECT_EQ(stop.status, 0) << stop.err;

  // What the socket's queue took: readiness first, then pings; the rest was dropped.
  std::vector<std::string> messages;
  char buf[512];
  for (ssize_t n; messages.size() < 1000 && (n = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
    messages.emplace_back(buf, static_cast<size_t>(n));
  close(fd);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0],
            "READY=1\nSTATUS=serving http://127.0.0.1:" + std::to_string(kServePort) + "/");
  EXPECT_NE(std::find(messages.begin(), messages.end(), "WATCHDOG=1"), messages.end());

  const CliResult after =
      RunCli({"poll", "--once", "--format", "csv", "10.77.1.1"}, "", seconds(20));
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_NE(after.out.find("10.77.1.1,02510a4d0101,switch-001,alive\r\n"), std::string::npos)
      << after.out;
}

// The value of an unlabelled metric line, or "" when it is absent.
std::string Value(const std::string& metrics, const std::string& name) {
  const std::string line = MetricsLine(metrics, name + " ");
  return line.empty() ? "" : line.substr(name.size() + 1);
}

TEST(ServeLab, AMonitorFileThatCannotBeReadKeepsItsSwitchesSaysWhyOnceAndAnEmptiedOneDropsThem) {
  auto one = Switch("sw1", "10.77.1.1");
  auto two = Switch("sw2", "10.77.1.2");
  ASSERT_TRUE(one->running() && two->running());
  WriteMonitorFile({0x0A4D0101, 0x0A4D0102});
  const std::filesystem::path file = CliWorkFolder() / "cfg/monitor.cfg";
  Serve serve({});
  ASSERT_TRUE(serve.Ready());
  UpOnceAllAnswer({"10.77.1.1", "10.77.1.2"});
  const auto settle = milliseconds(static_cast<int>(kPeriod * 1000) + 1500);
  // 2 GiB of zeroed records, with no block on disk: read bounded, refused by size.
  constexpr uintmax_t kSparse = (uintmax_t{2} << 30) / kRecordBytes * kRecordBytes;
  struct Mishap {
    const char* what;
    std::function<void()> make;
    const char* logged;
  } mishaps[] = {
      {"a symbolic link loop",
       [&] {
         std::filesystem::remove(file);
         std::filesystem::create_symlink("monitor.cfg", file);
       },
       "Too many levels of symbolic links"},
      {"deleted", [&] { std::filesystem::remove(file); }, "No such file or directory"},
      {"a 2 GiB sparse file of empty records",
       [&] {
         std::ofstream(file, std::ios::binary).put('\0');
         std::filesystem::resize_file(file, kSparse);
       },
       "longer than 256 records"},
  };
  for (const Mishap& m : mishaps) {
    m.make();
    // Two checks of the file at least, and a round judged since.
    std::this_thread::sleep_for(settle);
    const std::string metrics = Get(kServePort, "/metrics").body;
    std::printf("monitor file %s: %d of 2 switches watched, quorix_monitor_file_ok %s\n", m.what,
                (UpValue(metrics, "10.77.1.1") >= 0) + (UpValue(metrics, "10.77.1.2") >= 0),
                Value(metrics, "quorix_monitor_file_ok").c_str());
    EXPECT_EQ(UpValue(metrics, "10.77.1.1"), 1) << m.what << "\n" << metrics;
    EXPECT_EQ(UpValue(metrics, "10.77.1.2"), 1) << m.what << "\n" << metrics;
    EXPECT_EQ(Value(metrics, "quorix_monitor_file_ok"), "0") << m.what;
  }
  // A switch that stops while the file is lost still reads down.
  two->Stop();
  std::this_thread::sleep_for(milliseconds(static_cast<int>(2 * kPeriod * 1000)));
  std::string metrics = Get(kServePort, "/metrics").body;
  EXPECT_EQ(UpValue(metrics, "10.77.1.2"), 0) << metrics;
  EXPECT_NE(metrics.find("quorix_switches{state=\"down\"} 1\n"), std::string::npos) << metrics;

  // Emptied on purpose (a valid file with no records): its switches go.
  std::filesystem::remove(file);
  WriteMonitorFile({});
  std::this_thread::sleep_for(settle);
  metrics = Get(kServePort, "/metrics").body;
  EXPECT_EQ(UpValue(metrics, "10.77.1.1"), -1) << metrics;
  EXPECT_EQ(UpValue(metrics, "10.77.1.2"), -1) << metrics;
  EXPECT_EQ(Value(metrics, "quorix_monitor_file_ok"), "1") << metrics;
  const std::string log = serve.Stop().err;
  for (const Mishap& m : mishaps) EXPECT_EQ(Count(log, m.logged), 1) << m.logged << "\n" << log;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.find("cannot use") != std::string::npos) std::printf("%s\n", line.c_str());
}

// What a scraper reads of the watched set.
struct WatchedSet {
  int series = 0, up = 0, down = 0, unknown = 0;
};
WatchedSet WatchedOf(const std::string& metrics) {
  auto state = [&](const char* name) {
    return std::atoi(
        Value(metrics, std::string("quorix_switches{state=\"") + name + "\"}").c_str());
  };
  return {Count(metrics, "\nquorix_switch_info{"), state("up"), state("down"), state("unknown")};
}

TEST(ServeLab, ABurstOfForgedRepliesLeavesNoSwitchBehindAndAForgedMacIsFlagged) {
  auto listed = Switch("sw1", "10.77.1.1");
  auto found = Switch("sw2", "10.77.1.2");
  ASSERT_TRUE(listed->running() && found->running());
  WriteMonitorFile({0x0A4D0101});
  Settings set;
  const FileBytes ecf = ReadFileBounded((CliWorkFolder() / "cfg/define.ecf").string(), 4096);
  ASSERT_EQ(LoadSettingsFromBytes(ecf.bytes, set), 0);
  // sw3 runs no switch: it hears serve's discoveries and forges from any address.
  Peer ear("sw3", 0, set.DevicePort());
  SpoofingSender forger("sw3", "eth0", PcMac("eth0"));
  ASSERT_TRUE(ear.ok() && forger.ok());
  const uint32_t pc = Ip("10.77.0.1");
  auto forge = [&](int n, uint32_t from, const MacBytes& mac) {
    ReplyShape r{set.protocolId, mac};
    r.systemName = "forged-" + std::to_string(n);
    return forger.Send(from, set.DevicePort(), pc, static_cast<uint16_t>(set.basePort + 1),
                       ReplyBytes(r));
  };
  // 500 forgers on the PC's link, the rest from addresses no poll can reach.
  auto source = [](int n) {
    const uint32_t host =
        n < 500 ? 0x0A4D6400u + static_cast<uint32_t>(n) : 0x0AC80000u + static_cast<uint32_t>(n);
    return htonl(host);
  };
  // The next discovery to leave, not one heard before.
  auto awaitDiscovery = [&] {
    ear.ReceiveAll(milliseconds(0));
    return ear.Receive(milliseconds(5000)).has_value();
  };

  Serve serve({"--discover-every", "3"});
  ASSERT_TRUE(serve.Ready());
  UpOnceAllAnswer({"10.77.1.1", "10.77.1.2"});

  // Outside a discovery's window (1 s: half the period): answers to nothing.
  ASSERT_TRUE(awaitDiscovery());
  std::this_thread::sleep_for(milliseconds(1400));
  for (int n = 0; n < 1000; ++n)
    forge(n, htonl(0x0AC90000u + static_cast<uint32_t>(n)), NumberedMac(n));
  std::this_thread::sleep_for(milliseconds(1000));
  const WatchedSet outside = WatchedOf(Get(kServePort, "/metrics").body);
  EXPECT_EQ(outside.series, 2);

  // While one is out: 4,500 forged answers and one that names sw1's MAC.
  constexpr int kForged = 4500;
  ASSERT_TRUE(awaitDiscovery());
  int sent = forge(kForged, htonl(0x0A4D6301), MacBytes{0x02, 0x51, 0x0a, 0x4d, 0x01, 0x01});
  for (int n = 0; n < kForged; ++n) sent += forge(n, source(n), NumberedMac(1000 + n));
  WatchedSet most;
  int realDown = 0, samples = 0, candidates = 0;
  bool conflictSeen = false;
  std::string metrics;
  // Two periods and two discoveries: every forger has had its round and its discovery.
  for (auto until = Clock::now() + seconds(9); Clock::now() < until; ++samples) {
    metrics = Get(kServePort, "/metrics").body;
    const WatchedSet w = WatchedOf(metrics);
    most = {std::max(most.series, w.series), std::max(most.up, w.up), std::max(most.down, w.down),
            std::max(most.unknown, w.unknown)};
    realDown += UpValue(metrics, "10.77.1.1") != 1 || UpValue(metrics, "10.77.1.2") != 1;
    candidates = std::max(candidates, std::atoi(Value(metrics, "quorix_found_candidates").c_str()));
    conflictSeen =
        conflictSeen || SwitchValue(metrics, "quorix_switch_mac_conflict", "10.77.1.1") == "1";
    std::this_thread::sleep_for(milliseconds(200));
  }
  const WatchedSet after = WatchedOf(metrics);
  std::printf(
      "forged replies: %d sent while a discovery was out, 1000 outside; watched series: %d "
      "outside, at most %d (up %d, down %d, unknown %d), after %d (up %d, down %d); candidates "
      "at most %d, forgotten %s, answers refused %s\n",
      sent, outside.series, most.series, most.up, most.down, most.unknown, after.series, after.up,
      after.down, candidates, Value(metrics, "quorix_found_switches_forgotten_total").c_str(),
      Value(metrics, "quorix_found_answers_refused_total").c_str());
  EXPECT_EQ(sent, kForged + 1);
  EXPECT_EQ(after.series, 2) << metrics;
  EXPECT_EQ(after.up, 2);
  EXPECT_EQ(most.down, 0) << "no forger ever reads down";
  EXPECT_EQ(realDown, 0) << "of " << samples << " samples";
  // A scraper never sees a forger; candidates stay within the bound.
  // How many of the burst serve read before the discovery's window closed (or
  // the kernel dropped when its buffer was full) depends on the machine's load:
  // every one it read was refused or forgotten.
  EXPECT_EQ(most.series, 2);
  EXPECT_GT(candidates, 0);
  EXPECT_LE(candidates, static_cast<int>(Poller::kMaxFound));
  const int refused = std::atoi(Value(metrics, "quorix_found_answers_refused_total").c_str());
  const int forgotten = std::atoi(Value(metrics, "quorix_found_switches_forgotten_total").c_str());
  EXPECT_GE(forgotten, candidates);
  EXPECT_LE(refused + forgotten, kForged + 1 + 1000);  // late outside ones too
  EXPECT_TRUE(conflictSeen);
  // The real switch had its MAC first: it keeps the plain name.
  EXPECT_NE(metrics.find("quorix_switch_mac_conflict{switch=\"02510a4d0101\"} 0\n"),
            std::string::npos)
      << metrics;
  const std::string log = serve.Stop().err;
  EXPECT_EQ(Count(log, "gives MAC 02510a4d0101, as 10.77.1.1 does"), 1) << log;
  // Once a round: the burst may straddle two (none when it never filled the bound).
  EXPECT_EQ(Count(log, "were not watched") > 0, refused > 0) << log;
  EXPECT_LE(Count(log, "were not watched"), 2) << log;
  EXPECT_GE(Count(log, " replies from addresses that did not answer the next discovery"), 1) << log;
  EXPECT_LE(Count(log, " replies from addresses that did not answer the next discovery"), 2) << log;
  EXPECT_EQ(Count(log, "cannot send to"), 0) << log;
  EXPECT_LE(Count(log, "\n"), 20) << log;
  std::printf("%s", log.c_str());
}

}  // namespace
}  // namespace quorix::lab
