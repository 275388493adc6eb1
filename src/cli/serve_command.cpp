#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <array>
#include <atomic>
#include <deque>
#include <iostream>
#include <mutex>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/http_server.h"
#include "cli/metrics_text.h"
#include "cli/serve_metrics.h"
#include "cli/serve_routes.h"
#include "cli/serve_web.h"
#include "cli/service_notify.h"
#include "cli/subnet_edges.h"
#include "devices/liveness.h"
#include "devices/monitor_file.h"
#include "net/transport.h"
#include "protocol/bytes.h"
#include "protocol/header.h"
#include "protocol/mgmt.h"
#include "protocol/printable_text.h"
#include "protocol/text_codec.h"
#include "settings/settings.h"
#include "watch/poller.h"

namespace quorix::cli {

namespace {

// A switch in the log: "10.77.1.1 (core-1, 02510a4d0101)", leaving out what
// it has not told yet (a switch added by hand before its first answer).
std::string SwitchLabel(uint32_t ip, const std::string& name, const std::string& mac = "") {
  std::string known = SafeText(name);
  const std::string shownMac = SafeText(mac);
  if (!known.empty() && !shownMac.empty()) known += ", ";
  known += shownMac;
  return DottedText(ip) + (known.empty() ? "" : " (" + known + ")");
}

constexpr const char* kUsage =
    "usage: quorix-cli serve [--listen ADDR:PORT] [--interval SECONDS]\n"
    "                        [--monitor-file FILE] [--discover-every SECONDS]\n"
    "                        [--target IP|CIDR]... [--web.config.file FILE] [options]\n"
    "Polls the switches every interval and serves their state over HTTP (read-only):\n"
    "  /metrics  Prometheus text format (OpenMetrics when the scraper asks for it)\n"
    "  /         a status page\n"
    "  /healthz  ok while polling runs\n"
    "  --listen          address and port to serve on (default 127.0.0.1:9563)\n"
    "  --interval        the poll period (default: the window's refresh time)\n"
    "  --monitor-file    the Monitor List file to watch (default: the window's); read\n"
    "                    again whenever it changes\n"
    "  --discover-every  also watch every switch a discovery finds, one every SECONDS\n"
    "  --target          poll this address by unicast, or watch the switches of this\n"
    "                    range (/16 to /32): each host polled (a routed range) or\n"
    "                    found by a discovery each round (a range on this PC's\n"
    "                    network)\n"
    "  --web.config.file TLS and basic authentication for every path, in the\n"
    "                    Prometheus exporters' format (YAML); read again whenever\n"
    "                    it changes\n"
    "A switch is down when it did not answer in a round (three polls in the first\n"
    "three seconds, or half the period when that is shorter).\n";

constexpr uint16_t kDefaultPort = 9563;
constexpr uint32_t kLoopback = 0x7F000001;
// The Poller cuts this to half the period when that is shorter. With a 10 s period a silent switch
// is polled at 0, 1 and 2 s and judged at 3 s; with 0.5 s the window shrinks to 250 ms.
constexpr auto kResendWindow = std::chrono::seconds(3);
constexpr auto kFileCheckEvery = std::chrono::seconds(1);
constexpr double kMinInterval = 0.5;
// Polls leave in bursts of this many, one burst every kBurstGap: a round of
// a thousand switches would otherwise overflow the queues of the PC, of the
// switches and of the links between. A send that fails for want of buffer space
// (e.g. polls waiting for the address of hosts that are not there) is tried
// again after kRetryGap; an address that cannot be sent to at all (no route, a
// broadcast address) is its switch's failure alone: down, and the next poll goes.
// A discovery's answers come at once whatever the pacing: the batched drain of
// the network's wait (cli_network.cpp) keeps up with them.
constexpr size_t kBurst = 64;
// A thousand polls make 16 bursts, so the last one leaves 75 ms after the first at the earliest.
constexpr auto kBurstGap = std::chrono::milliseconds(5);
constexpr auto kRetryGap = std::chrono::milliseconds(20);
// Two /16 ranges of 65534 hosts each come to 131068 polls, which still fit under these 131072.
constexpr size_t kMaxQueued = 1 << 17;

enum ServeOption : int {
  kOptListen = kOptFirst,
  kOptInterval,
  kOptMonitorFile,
  kOptDiscoverEvery,
  kOptTarget,
  kOptWebConfig,
};

// Cuts off what is below a millisecond: 1.2345 s becomes 1234 ms.
std::chrono::milliseconds Millis(double seconds) {
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// The address is stored before the port is checked, so a false result can leave a new address
// beside the old port. RunServe then ends with a usage error and uses neither.
bool ParseListen(const std::string& text, uint32_t& address, uint16_t& port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || !ParseDotted(text.substr(0, colon), address)) return false;
  const std::string digits = text.substr(colon + 1);
  // Five digits at most keep stol from overflowing; 99999 passes here and fails the range test
  // below.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != digits.npos)
    return false;
  const long value = std::stol(digits);
  if (value < 1 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

void Log(const std::string& text) {
  std::cerr << "quorix-cli serve: " << text << std::endl;
}

// The Monitor List file as last seen: changes are noticed by its inode, size and
// time of change, or by why it cannot be looked at (gone, a loop of links).
struct FileStamp {
  bool exists = false;
  int error = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  bool operator==(const FileStamp& o) const {
    return exists == o.exists && error == o.error && dev == o.dev && ino == o.ino &&
           size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

FileStamp StampOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {.error = errno};
  return {true, 0, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// Wall-clock time, for the timestamps that are shown. Rounds and round trips use the steady clock,
// which setting the system time does not move.
double UnixNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct ServeOptions {
  uint32_t address = kLoopback;
  uint16_t port = kDefaultPort;
  double interval = 0;
  double discoverEvery = 0;
  std::optional<std::string> monitorFile;
  std::optional<std::string> webConfig;
  std::vector<Poller::Listed> singles;
  std::vector<AddressRange> ranges;
};

class Server {
 public:
  ServeWeb web;  // TLS and passwords of the HTTP side

  Server(ServeOptions options, std::chrono::milliseconds period)
      : options_(std::move(options)),
        period_(period),
        poller_(period, std::min<std::chrono::milliseconds>(kResendWindow, period / 2)),
        path_(options_.monitorFile ? *options_.monitorFile : MonitorFilePath()) {
    poller_.AcceptFound(options_.discoverEvery > 0);
    poller_.onTextsChanged = MakeSwitchLabels;
    ReadListed();
  }

  int Run();

 private:
  void ReadListed();
  void QueueDue(SteadyClock::time_point now);
  void LogChanges(const std::vector<Poller::Change>& changes);
  void LogForgotten(const std::vector<Poller::Forgotten>& forgotten);
  void LogConflicts(const std::vector<Poller::MacConflict>& conflicts);
  void SendQueued(CliNetwork& net, SteadyClock::time_point now);
  void OnDatagram(std::span<const uint8_t> datagram, uint32_t from);
  void Discover(SteadyClock::time_point now);
  bool Polling() const;
  std::string Metrics(MetricsFormat format);
  std::atomic<bool> canPoll_{true};  // the loop's network has a management socket bound

  ServeOptions options_;
  std::chrono::milliseconds period_;
  mutable std::mutex mutex_;  // the poller: the loop writes it, the HTTP thread reads it
  Poller poller_;
  std::string path_;
  FileStamp stamp_;
  // Whether the listed switches are what the file says now: false while a file
  // read before is gone, cannot be read or is no Monitor List, and its last
  // reading's switches are kept.
  std::atomic<bool> fileOk_{true};
  bool fileRead_ = false;
  std::string fileProblem_;  // as last logged
  size_t fromFile_ = 0;      // switches of the last reading taken
  std::atomic<SteadyClock::rep> loopPass_{0};
  std::atomic<bool> ownerSilent_{false};  // a client whose owner does not answer
  std::deque<uint32_t> queue_;            // polls to send, in order
  bool discoverEachRound_ = false;        // some range lies on the PC's own networks
  uint64_t discoveredRound_ = 0;
  // Conflicts and refused answers are said once a round, however many datagrams.
  uint64_t notedRound_ = 0;
  uint64_t refusedSaid_ = 0;
  SteadyClock::time_point nextSend_{};
  // When the poller last judged a round (under mutex_).
  uint64_t judgedSeen_ = 0;
  std::optional<double> lastRoundUnix_;
  // A scrape at a time: its samples and the switches' lines kept between scrapes.
  std::mutex scrapeMutex_;
  MetricsInput scrape_;
  MetricsRenderer renderer_;
};

void Server::ReadListed() {
  stamp_ = StampOf(path_);
  MonitorListReading file = ReadMonitorList(path_);
  std::vector<Poller::Listed> listed = options_.singles;
  for (const DeviceRecord& r : file.records) {
    if (r.ipAddress == 0) continue;
    listed.push_back(
        {r.ipAddress, std::string(FieldText(r.macText)), std::string(FieldText(r.systemName))});
  }
  // Only a file that reads as records and names a switch, or none at all, says
  // which switches to watch: an emptied list is a file of no records. A file
  // that was there and is gone may be in the middle of a replacement.
  std::string problem = file.status == MonitorListStatus::Missing && !fileRead_ ? "" : file.reason;
  if (file.status == MonitorListStatus::Ok && !file.records.empty() &&
      listed.size() == options_.singles.size())
    problem = "none of its " + std::to_string(file.records.size()) + " records has an address";
  if (!problem.empty()) {
    fileOk_ = false;
    if (problem != fileProblem_)
      Log("cannot use " + SafeText(path_) + ": " + problem + "; keeping the " +
          std::to_string(fromFile_) + " switches it listed");
    fileProblem_ = std::move(problem);
    return;
  }
  fileOk_ = true;
  fileProblem_.clear();
  fileRead_ = fileRead_ || file.status == MonitorListStatus::Ok;
  fromFile_ = listed.size() - options_.singles.size();
  std::lock_guard lock(mutex_);
  poller_.SetListed(listed);
  Log("watching " + std::to_string(poller_.Count()) + " switches (" + SafeText(path_) +
      (file.status == MonitorListStatus::Ok ? ")" : ": none yet)"));
}

void Server::QueueDue(SteadyClock::time_point now) {
  std::vector<uint32_t> due;
  std::vector<Poller::Change> changes;
  std::vector<Poller::Forgotten> forgotten;
  std::vector<Poller::MacConflict> conflicts;
  uint64_t refused = refusedSaid_;
  {
    std::lock_guard lock(mutex_);
    due = poller_.Due(now);
    if (poller_.RoundsJudged() != judgedSeen_) {
      judgedSeen_ = poller_.RoundsJudged();
      lastRoundUnix_ = UnixNow();
    }
    changes = poller_.TakeChanges();
    forgotten = poller_.TakeForgotten();
    if (poller_.RoundsStarted() != notedRound_) {
      notedRound_ = poller_.RoundsStarted();
      conflicts = poller_.TakeMacConflicts();
      refused = poller_.FoundRefused();
    }
  }
  LogChanges(changes);
  LogForgotten(forgotten);
  LogConflicts(conflicts);
  if (refused > refusedSaid_) {
    Log(std::to_string(refused - refusedSaid_) +
        " answers from unwatched addresses were not watched: at most " +
        std::to_string(Poller::kMaxFound) + " found switches and candidates at once");
    refusedSaid_ = refused;
  }
  if (discoverEachRound_ && poller_.RoundsStarted() != discoveredRound_) {
    discoveredRound_ = poller_.RoundsStarted();
    Discover(now);
  }
  if (queue_.size() + due.size() > kMaxQueued) queue_.clear();
  queue_.insert(queue_.end(), due.begin(), due.end());
}

void Server::LogChanges(const std::vector<Poller::Change>& changes) {
  constexpr size_t kListed = 20;  // a whole site going down is one line, not a thousand
  size_t down = 0;
  std::vector<Poller::Change> logged;
  for (const Poller::Change& c : changes) {
    // A switch's first answer is no news; its first silence is.
    if (c.from != SwitchState::Unknown || c.state == SwitchState::Down) logged.push_back(c);
  }
  for (const Poller::Change& c : logged) down += c.state == SwitchState::Down;
  for (size_t i = 0; i < logged.size() && i < kListed; ++i) {
    const Poller::Change& c = logged[i];
    Log("switch " + SwitchLabel(c.ip, c.name, c.mac) + " " +
        (c.state == SwitchState::Down ? "does not answer" : "answers again"));
  }
  if (logged.size() > kListed)
    Log("and " + std::to_string(logged.size() - kListed) + " more: " + std::to_string(down) +
        " of " + std::to_string(logged.size()) + " changes were to down");
}

void Server::LogForgotten(const std::vector<Poller::Forgotten>& forgotten) {
  constexpr size_t kListed = 20;
  std::string candidates;
  size_t count = 0, found = 0;
  for (const Poller::Forgotten& f : forgotten) {
    if (!f.candidate) {
      if (++found <= kListed)
        Log("forgot switch " + SwitchLabel(f.ip, f.name, f.mac) +
            ": found, down and not heard from for " + std::to_string(Poller::kForgetAfter.count()) +
            " minutes");
    } else if (++count <= kListed) {
      candidates += (count > 1 ? ", " : "") + DottedText(f.ip);
    }
  }
  if (found > kListed) Log("and " + std::to_string(found - kListed) + " more found switches");
  if (count > 0)
    Log("forgot " + std::to_string(count) +
        " replies from addresses that did not answer the next discovery: " + candidates +
        (count > kListed ? " and " + std::to_string(count - kListed) + " more" : ""));
}

void Server::LogConflicts(const std::vector<Poller::MacConflict>& conflicts) {
  constexpr size_t kListed = 20;
  for (size_t i = 0; i < conflicts.size() && i < kListed; ++i) {
    const Poller::MacConflict& c = conflicts[i];
    Log(std::string(c.candidate ? "a reply from " : "switch ") + SwitchLabel(c.ip, c.name) +
        " gives MAC " + SafeText(c.mac) + ", as " + DottedText(c.other) +
        " does: kept apart, both flagged");
  }
  if (conflicts.size() > kListed)
    Log("and " + std::to_string(conflicts.size() - kListed) + " more give another's MAC");
}

void Server::SendQueued(CliNetwork& net, SteadyClock::time_point now) {
  // A silent owner would leave them waiting in the relay; no round is judged.
  if (queue_.empty() || now < nextSend_ || net.OwnerSilent()) return;
  std::array<uint8_t, kHeaderSize> request{};
  for (size_t n = 0; n < kBurst && !queue_.empty() && !net.OwnerSilent(); ++n) {
    request.fill(0);
    BuildHeader(request, kCmdPoll, CurrentSettings().protocolId);
    const uint32_t ip = queue_.front();
    if (Network().SendUnicast(ip, request) != 0) {
      const int error = Network().LastError();
      // Through an owner a failed send is the relay's (full, or the owner gone),
      // not the switch's: it is tried again.
      if (!net.Owner() || error == ENOBUFS || error == EAGAIN || error == EWOULDBLOCK) {
        nextSend_ = now + kRetryGap;
        return;
      }
      bool first;
      {
        std::lock_guard lock(mutex_);
        first = poller_.NoteUnsendable(ip);
      }
      if (first)
        Log("cannot send to " + DottedText(ip) + " (" + std::strerror(error) +
            "): it reads down until a poll can be sent");
    } else {
      std::lock_guard lock(mutex_);
      poller_.NoteSent(ip, now);
    }
    queue_.pop_front();
  }
  nextSend_ = now + kBurstGap;
}

void Server::OnDatagram(std::span<const uint8_t> datagram, uint32_t from) {
  auto reply = ReadSwitchReply(datagram, from, CurrentSettings().protocolId);
  if (!reply) return;
  std::lock_guard lock(mutex_);
  poller_.OnReply(*reply, from, SteadyClock::now(), UnixNow());
}

void Server::Discover(SteadyClock::time_point now) {
  {
    std::lock_guard lock(mutex_);
    poller_.NoteDiscoverySent(now);
  }
  if (std::string e = SendDiscovery(); !e.empty()) Log(e);
}

bool Server::Polling() const {
  // With no management socket bound the loop runs on time but polls nothing.
  if (!canPoll_.load()) return false;
  const SteadyClock::time_point last{SteadyClock::duration(loopPass_.load())};
  return !ownerSilent_ && SteadyClock::now() - last < 2 * period_ + std::chrono::seconds(5);
}

std::string Server::Metrics(MetricsFormat format) {
  std::lock_guard scrape(scrapeMutex_);
  {
    std::lock_guard lock(mutex_);
    poller_.TakeSamples(scrape_.poller);
    scrape_.lastRoundUnixSeconds = lastRoundUnix_;
  }
  scrape_.monitorFileOk = fileOk_;
  scrape_.loopStalled = !Polling();
  return renderer_.Render(scrape_, QUORIX_VERSION, format);
}

int Server::Run() {
  CliNetwork net(CurrentSettings());
  canPoll_ = net.CanPoll();
  net.GoOnWhenOwnerSilent();
  {
    std::lock_guard lock(mutex_);
    poller_.mayJudge = [&net](SteadyClock::time_point start) { return net.AnsweredSince(start); };
  }
  std::vector<AddressRange> ranges = options_.ranges;
  for (AddressRange& r : ranges) {
    r.byUnicast = !(net.IsLocalSubnet(r.first) && net.IsLocalSubnet(r.last));
    discoverEachRound_ = discoverEachRound_ || !r.byUnicast;
    if (!r.byUnicast)
      Log(DottedText(r.first) + "-" + DottedText(r.last) +
          " lies on this PC's network: a discovery each round finds its switches");
  }
  {
    std::lock_guard lock(mutex_);
    poller_.SetRanges(ranges);
  }
  HttpServer http;
  const std::string error = http.Start(
      options_.address, options_.port,
      [this](const HttpRequest& request) {
        if (auto refused = web.Refusal(request)) return *refused;
        return RouteServeRequest(
            request,
            [this] {
              std::lock_guard lock(mutex_);
              PollerSnapshot s = poller_.Snapshot();
              s.monitorFileOk = fileOk_;
              return s;
            },
            [this](MetricsFormat format) { return Metrics(format); }, QUORIX_VERSION, Polling());
      },
      {}, web.Tls());
  if (!error.empty()) {
    PrintError("cannot listen on " + DottedText(options_.address) + ":" +
               std::to_string(options_.port) + ": " + error);
    return kExitFailed;
  }
  const std::string where = (http.Tls() ? "https://" : "http://") + DottedText(options_.address) +
                            ":" + std::to_string(http.Port()) + "/";
  Log("serving " + where + " every " +
      std::to_string(static_cast<double>(period_.count()) / 1000.0).substr(0, 5) + " s");
  const auto watchdog = WatchdogPingPeriod();
  auto now = SteadyClock::now();
  loopPass_ = now.time_since_epoch().count();
  auto nextFileCheck = now + kFileCheckEvery;
  auto nextDiscovery = now;
  auto nextWatchdog = now;
  NotifyReady("serving " + where);
  while (Interrupted() == 0) {
    now = SteadyClock::now();
    loopPass_ = now.time_since_epoch().count();
    canPoll_ = net.CanPoll();
    QueueDue(now);
    SendQueued(net, now);
    if (options_.discoverEvery > 0 && now >= nextDiscovery) {
      Discover(now);
      nextDiscovery = now + Millis(options_.discoverEvery);
    }
    if (now >= nextFileCheck) {
      if (!(StampOf(path_) == stamp_)) ReadListed();
      web.CheckAgain(http, Log);
      nextFileCheck = now + kFileCheckEvery;
    }
    if (watchdog && now >= nextWatchdog) {
      NotifyWatchdog();
      nextWatchdog = now + *watchdog;
    }
    auto until = nextFileCheck;
    {
      std::lock_guard lock(mutex_);
      until = std::min(until, poller_.NextDue());
    }
    if (options_.discoverEvery > 0) until = std::min(until, nextDiscovery);
    if (watchdog) until = std::min(until, nextWatchdog);
    if (!queue_.empty()) until = std::min(until, nextSend_);
    net.WaitOnce(until, [this](std::span<const uint8_t> d, uint32_t from) { OnDatagram(d, from); },
                 {});
    ownerSilent_ = net.OwnerSilent();
  }
  NotifyStopping();
  http.Stop();
  Log("stopped");
  return kExitOk;
}

}  // namespace

int RunServe(int argc, char** argv) {
  const std::vector<option> own = {
      {"listen", required_argument, nullptr, kOptListen},
      {"interval", required_argument, nullptr, kOptInterval},
      {"monitor-file", required_argument, nullptr, kOptMonitorFile},
      {"discover-every", required_argument, nullptr, kOptDiscoverEvery},
      {"target", required_argument, nullptr, kOptTarget},
      {"web.config.file", required_argument, nullptr, kOptWebConfig},
  };
  ParsedArgs args = ParseArgs(argc, argv, own, {});
  if (args.help) {
    std::cout << kUsage << CommonOptionsHelp({});
    return kExitOk;
  }
  CommonValues common;
  ServeOptions options;
  if (args.error.empty() && TakeCommonValues(args, common)) {
    for (auto& [id, value] : args.options) {
      if (id == kOptListen && !ParseListen(value, options.address, options.port))
        args.error = "bad --listen (ADDR:PORT): " + value;
      if (id == kOptInterval) {
        const auto v = ParseSecondsValue(value, kMinInterval);
        if (v)
          options.interval = *v;
        else
          args.error = "bad --interval (0.5 to 86400 seconds): " + value;
      }
      if (id == kOptDiscoverEvery) {
        const auto v = ParseSecondsValue(value, 1);
        if (v)
          options.discoverEvery = *v;
        else
          args.error = "bad --discover-every (1 to 86400 seconds): " + value;
      }
      if (id == kOptMonitorFile) options.monitorFile = value;
      if (id == kOptWebConfig) options.webConfig = value;
      if (id == kOptTarget) {
        auto range = ParseAddressRange(value);
        if (!range) {
          args.error = "bad --target (IP or IP/16 to IP/32): " + value;
        } else if (value.find('/') == std::string::npos) {
          options.singles.push_back({range->first, "", ""});
        } else {
          options.ranges.push_back(*range);
        }
      }
    }
    if (args.error.empty() && !args.positionals.empty())
      args.error = "unexpected argument: " + args.positionals.front();
  }
  if (!args.error.empty()) return UsageError(args.error);
  {
    std::vector<uint32_t> named;
    for (const Poller::Listed& s : options.singles) named.push_back(s.ip);
    if (std::string e = LocalSubnetEdgeError(named); !e.empty()) {
      PrintError(e);
      return kExitUsage;
    }
  }
  if (std::string e = LoadRunSettings(common.ecf); !e.empty()) {
    PrintError(e);
    return kExitUsage;
  }
  if (std::string e = options.monitorFile ? "" : RefusedSettingsFolder(); !e.empty()) {
    PrintError(e);
    return kExitUsage;
  }
  double interval = options.interval;
  if (interval <= 0) {
    const int refresh = CurrentSettings().refresh_time.load();
    interval = refresh > 0 ? refresh : kFallbackRefreshSeconds;
  }
  const std::optional<std::string> webConfig = options.webConfig;
  InstallInterruptHandler();
  Server server(std::move(options), Millis(interval));
  if (webConfig) {
    if (std::string e = server.web.Open(*webConfig); !e.empty()) {
      PrintError("cannot use the web configuration " + *webConfig + ": " + e);
      return kExitUsage;
    }
  }
  return server.Run();
}

}  // namespace quorix::cli
