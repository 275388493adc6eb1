/*
 * Runs the simulated switches on real sockets, in one thread around one epoll loop. Run calls
 * Setup, then waits, hands each event to Dispatch by its tag, and calls Tick for timed work.
 * Management datagrams pass from DrainUdp through OnMgmt to HandleRequest and leave by SendReply;
 * an upload begins on the shared TFTP socket and normally moves to its own. sw_, sessions_ and
 * uploads_ share one index, so the switch list must keep its size and order. Setup adds addresses
 * before it looks up interfaces, and needs those interfaces to join the group.
 */
#include "sim_runtime.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "datagram_record.h"
#include "mgmt_reply.h"
#include "source_send.h"
#include "status_page.h"
#include "switch_config.h"
#include "tftp_receiver.h"

// Passed to the spawned `ip` command, which so runs with this process's environment.
extern char** environ;

namespace quorix::sim {

namespace {

// Limits the datagrams taken per wake-up, so a flood on one socket cannot hold up the others or
// Tick. The rest stay queued, and level-triggered epoll reports them again.
constexpr size_t kMaxDrainPerWake = 4096;
constexpr size_t kMaxHttpConnections = 64;
constexpr size_t kMaxHttpRequest = 4096;
// Counted from accept to the last byte written, however busy the connection is. Tick enforces it,
// so a connection may last slightly longer.
constexpr int64_t kHttpDeadlineMs = 3000;
// The longest wait of the loop, and so roughly how late a timed event or a set stop flag is
// noticed.
constexpr int kTickMs = 100;

// The monotonic clock does not jump when the system time is set, so deadlines and record times
// stay in order.
int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

bool IsMulticast(uint32_t ip) {
  return (ip >> 28) == 0xE;
}

// Owns one descriptor and closes it when destroyed; -1 means none. It can be moved but not copied,
// so no descriptor is closed twice.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      if (fd >= 0) close(fd);
      fd = o.fd;
      o.fd = -1;
    }
    return *this;
  }
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// An empty out means the request is still being read; sent counts the bytes of out already
// written.
struct HttpConn {
  Fd fd;
  uint32_t localIp = 0;
  std::string in;
  std::string out;
  size_t sent = 0;
  int64_t deadlineUs = 0;
};

// Local addresses and the interfaces that hold them. Every address of a loopback
// interface's subnet is local (127.0.0.2 answers on lo without being listed).
struct LocalAddress {
  uint32_t ip = 0;
  uint32_t mask = 0;
  int ifindex = 0;
  bool loopback = false;
};

// A failed lookup gives an empty list, which makes every address look as if it were not local.
std::vector<LocalAddress> LocalAddresses() {
  std::vector<LocalAddress> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    std::string name = a->ifa_name;
    size_t colon = name.find(':');  // a labelled address names its interface first
    if (colon != std::string::npos) name.resize(colon);
    LocalAddress l;
    l.ip = ntohl(reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
    if (a->ifa_netmask != nullptr) {
      l.mask = ntohl(reinterpret_cast<sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr);
    }
    // 0 when the name is not known; InterfaceOf passes it on, and its callers read it as not
    // local.
    l.ifindex = static_cast<int>(if_nametoindex(name.c_str()));
    l.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
    out.push_back(l);
  }
  freeifaddrs(list);
  return out;
}

int InterfaceOf(const std::vector<LocalAddress>& local, uint32_t ip) {
  for (auto& l : local) {
    if (l.ip == ip) return l.ifindex;
  }
  for (auto& l : local) {
    if (l.loopback && (l.ip & l.mask) == (ip & l.mask)) return l.ifindex;
  }
  return 0;
}

// True unless this process runs in a namespace made with `ip netns` (as the lab's
// are): only there is every interface our own. Process 1's namespace cannot be
// looked at from here, so a named namespace is the proof.
bool InMainNamespace() {
  struct stat self {};
  // When the lookup fails the answer is true, the stricter case, which keeps the simulator on
  // loopback.
  if (stat("/proc/self/ns/net", &self) != 0) return true;
  DIR* dir = opendir("/run/netns");
  if (dir == nullptr) return true;
  bool named = false;
  for (int i = 0; i < 4096; ++i) {
    dirent* e = readdir(dir);
    if (e == nullptr) break;
    if (e->d_name[0] == '.') continue;
    struct stat ns {};
    std::string path = std::string("/run/netns/") + e->d_name;
    // Two paths name the same namespace when both inode and device match; the inode alone is
    // unique only within one device.
    if (stat(path.c_str(), &ns) == 0 && ns.st_ino == self.st_ino && ns.st_dev == self.st_dev) {
      named = true;
      break;
    }
  }
  closedir(dir);
  return !named;
}

// args[0] must be the program's own name. No shell is involved, so arguments need no quoting.
// Waiting for the exit means an added address is in place before the interfaces are looked up.
bool RunIp(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ip", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

unsigned PrefixOf(uint32_t mask) {
  unsigned n = 0;
  while (n < 32 && (mask >> (31 - n) & 1u)) ++n;
  return n;
}

class Simulator {
 public:
  // Both arguments are kept as references and must outlive the simulator.
  Simulator(const SimOptions& o, std::vector<SimSwitch>& s) : opt_(o), sw_(s) {}

  int Run() {
    if (!Setup()) return 1;
    int64_t startUs = startUs_;
    int64_t endUs = opt_.runSeconds >= 0 ? startUs + opt_.runSeconds * 1000000 : -1;
    epoll_event events[64];
    while (!stop_ && !(opt_.stop != nullptr && opt_.stop->load())) {
      int64_t now = NowUs();
      if (endUs >= 0 && now >= endUs) break;
      int wait = kTickMs;
      // The + 1 rounds up: with 400 us left the division gives 0, and a zero timeout would make
      // the loop spin until the end.
      if (endUs >= 0) wait = static_cast<int>(std::min<int64_t>(wait, (endUs - now) / 1000 + 1));
      int n = epoll_wait(ep_.fd, events, 64, wait);
      // A wait interrupted by a signal is no failure: n is -1, so no event is dispatched and Tick
      // still runs.
      if (n < 0 && errno != EINTR) {
        std::perror("epoll_wait");
        return 1;
      }
      for (int i = 0; i < n; ++i) Dispatch(events[i].data.u64);
      Tick();
    }
    Log("stopped");
    return 0;
  }

 private:
  // Each watched descriptor carries a tag. Connections count up from 1000 and upload sockets use
  // 2^32 plus the switch index, so switch 3 has 4294967299. Dispatch must therefore test the
  // upload range before the connection range.
  static constexpr uint64_t kTagSignal = 1, kTagMgmt = 2, kTagTftp = 3, kTagHttpListen = 4,
                            kTagHttpBase = 1000, kTagTftpSessionBase = uint64_t{1} << 32;

  int64_t ElapsedUs() const { return NowUs() - startUs_; }
  int64_t NowMs() const { return ElapsedUs() / 1000; }

  void Log(const std::string& text) {
    if (!opt_.quiet) std::fprintf(stderr, "quorix-switch-sim: %s\n", text.c_str());
  }

  // Reads errno, so it must be called before anything else can change it. It returns false, for
  // use in a return statement.
  bool Fail(const std::string& what) {
    std::fprintf(stderr, "quorix-switch-sim: %s: %s\n", what.c_str(), std::strerror(errno));
    return false;
  }

  bool Add(int fd, uint64_t tag, uint32_t ev = EPOLLIN) {
    epoll_event e{};
    e.events = ev;
    e.data.u64 = tag;
    return epoll_ctl(ep_.fd, EPOLL_CTL_ADD, fd, &e) == 0 || Fail("epoll_ctl");
  }

  Fd UdpSocket(uint16_t port) {
    Fd s(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (s.fd < 0) return s;
    int one = 1;
    // Also lets OpenSession bind an upload's socket to the TFTP port while the shared socket holds
    // it.
    setsockopt(s.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(s.fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    // Makes the kernel attach the destination address and arrival interface to each datagram. All
    // switches share this socket, so DrainUdp could not tell them apart without it.
    setsockopt(s.fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
    // Asks for 2 MiB, since one broadcast can draw a reply from every switch at once. The kernel
    // may grant less.
    int buf = 2 << 20;
    setsockopt(s.fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    setsockopt(s.fd, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
    if (!device_.empty() && setsockopt(s.fd, SOL_SOCKET, SO_BINDTODEVICE, device_.c_str(),
                                       static_cast<socklen_t>(device_.size())) != 0) {
      Fail("SO_BINDTODEVICE " + device_);
      return Fd{};
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(opt_.bindIp);
    if (bind(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      Fail("bind " + Ipv4Text(opt_.bindIp) + ":" + std::to_string(port));
      return Fd{};
    }
    return s;
  }

  // Must run again after every change of address: ifindex goes into each send and decides which
  // broadcasts a switch receives.
  void ResolveInterfaces() {
    auto local = LocalAddresses();
    for (auto& s : sw_) s.ifindex = InterfaceOf(local, s.ip);
  }

  // A failure is only logged; the switch then keeps interface index 0 and the callers report it.
  void EnsureAddress(uint32_t ip, uint32_t mask) {
    if (opt_.addDevice.empty() || ip == 0) return;
    if (InterfaceOf(LocalAddresses(), ip) != 0) return;
    std::string cidr = Ipv4Text(ip) + "/" + std::to_string(PrefixOf(mask));
    if (!RunIp({"ip", "addr", "add", cidr, "dev", opt_.addDevice})) {
      Log("could not add " + cidr + " to " + opt_.addDevice);
    }
  }

  bool Setup() {
    // The zero point for record times and for every millisecond value given to the switches, so it
    // is set before anything else.
    startUs_ = NowUs();
    bool allLoopback = true;
    for (auto& s : sw_) allLoopback = allLoopback && (s.ip >> 24) == 127;
    device_ = opt_.interface;
    if (InMainNamespace()) {
      // Outside the lab only loopback is ours: keep every socket on lo.
      if (!allLoopback || !opt_.addDevice.empty() || (!device_.empty() && device_ != "lo")) {
        std::fprintf(stderr,
                     "quorix-switch-sim: this is the machine's own network namespace; run "
                     "inside a lab namespace, or give only 127.x.x.x switches\n");
        return false;
      }
      device_ = "lo";
    }
    if (!opt_.recordPath.empty() && !record_.Open(opt_.recordPath)) {
      return Fail("open " + opt_.recordPath);
    }
    for (auto& s : sw_) EnsureAddress(s.ip, s.mask);
    ResolveInterfaces();
    for (auto& s : sw_) {
      if (s.ifindex == 0) Log(Ipv4Text(s.ip) + " is not a local address; its replies will fail");
    }

    ep_ = Fd(epoll_create1(EPOLL_CLOEXEC));
    if (ep_.fd < 0) return Fail("epoll_create1");

    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    // Blocked, so the signals no longer end the process by their default action but can be read
    // from the signalfd, and the loop ends in order.
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    sig_ = Fd(signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC));
    if (sig_.fd < 0 || !Add(sig_.fd, kTagSignal)) return Fail("signalfd");

    mgmt_ = UdpSocket(static_cast<uint16_t>(opt_.basePort + 2));
    if (mgmt_.fd < 0 || !Add(mgmt_.fd, kTagMgmt)) return false;
    if (opt_.group != 0) JoinGroup();

    tftp_ = UdpSocket(opt_.tftpPort);
    if (tftp_.fd < 0 || !Add(tftp_.fd, kTagTftp)) return false;
    // Sized before the first event, because the TFTP methods index both without a check.
    sessions_.resize(sw_.size());
    uploads_.resize(sw_.size());

    if (opt_.httpPort != 0 && !SetupHttp()) return false;
    Log("simulating " + std::to_string(sw_.size()) + " switches on port " +
        std::to_string(opt_.basePort + 2));
    return true;
  }

  void JoinGroup() {
    int zero = 0;
    // By default Linux also delivers groups that other sockets on the machine have joined. With
    // this off, only the memberships added below count.
    setsockopt(mgmt_.fd, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof zero);
    std::vector<int> joined;
    auto join = [&](int ifindex) {
      ip_mreqn m{};
      m.imr_multiaddr.s_addr = htonl(opt_.group);
      m.imr_ifindex = ifindex;
      // EADDRINUSE means that this socket is already a member on that interface, which is what was
      // wanted.
      if (setsockopt(mgmt_.fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0 &&
          errno != EADDRINUSE) {
        Log("join " + Ipv4Text(opt_.group) + " on interface " + std::to_string(ifindex) +
            " failed: " + std::strerror(errno));
      }
    };
    for (auto& s : sw_) {
      // Membership belongs to the interface, not the switch, so switches on the same interface
      // share one join.
      if (s.ifindex == 0 || std::find(joined.begin(), joined.end(), s.ifindex) != joined.end()) {
        continue;
      }
      joined.push_back(s.ifindex);
      join(s.ifindex);
    }
    // Index 0 leaves the choice of interface to the kernel.
    if (joined.empty()) join(0);
  }

  bool SetupHttp() {
    http_ = Fd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (http_.fd < 0) return Fail("socket");
    int one = 1;
    setsockopt(http_.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (!device_.empty()) {
      setsockopt(http_.fd, SOL_SOCKET, SO_BINDTODEVICE, device_.c_str(),
                 static_cast<socklen_t>(device_.size()));
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(opt_.httpPort);
    a.sin_addr.s_addr = htonl(opt_.bindIp);
    if (bind(http_.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(http_.fd, 64) != 0) {
      return Fail("status site on port " + std::to_string(opt_.httpPort));
    }
    return Add(http_.fd, kTagHttpListen);
  }

  void Dispatch(uint64_t tag) {
    if (tag == kTagSignal) {
      // Reads until nothing is left, so the descriptor stops being ready. Events already fetched
      // are still handled before the loop ends.
      signalfd_siginfo info{};
      while (read(sig_.fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) stop_ = true;
    } else if (tag == kTagMgmt) {
      DrainUdp(mgmt_.fd, false);
    } else if (tag == kTagTftp) {
      DrainUdp(tftp_.fd, true);
    } else if (tag == kTagHttpListen) {
      AcceptHttp();
    } else if (tag >= kTagTftpSessionBase) {
      DrainSession(static_cast<size_t>(tag - kTagTftpSessionBase));
    } else if (tag >= kTagHttpBase) {
      ServeHttp(tag);
    }
  }

  void DrainUdp(int fd, bool tftp) {
    uint8_t buf[65536];
    for (size_t i = 0; i < kMaxDrainPerWake; ++i) {
      sockaddr_in src{};
      iovec iov{buf, sizeof buf};
      alignas(cmsghdr) char control[256];
      msghdr msg{};
      msg.msg_name = &src;
      msg.msg_namelen = sizeof src;
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      ssize_t n = recvmsg(fd, &msg, 0);
      if (n < 0) return;  // drained (or an error the next wake will show again)
      uint32_t dst = 0;
      int ifindex = 0;
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
          in_pktinfo info{};
          // Copied out, because the data behind CMSG_DATA need not be aligned for in_pktinfo.
          std::memcpy(&info, CMSG_DATA(c), sizeof info);
          dst = ntohl(info.ipi_addr.s_addr);
          ifindex = info.ipi_ifindex;
        }
      }
      Endpoint from{ntohl(src.sin_addr.s_addr), ntohs(src.sin_port)};
      uint16_t port = tftp ? opt_.tftpPort : static_cast<uint16_t>(opt_.basePort + 2);
      std::span<const uint8_t> data(buf, static_cast<size_t>(n));
      // Recorded before any filtering, so the record also shows datagrams that no switch accepts
      // or that a loss plan drops.
      record_.Write(ElapsedUs(), "rx", tftp ? "tftp" : "mgmt", from, {dst, port}, data);
      if (tftp) {
        OnTftp(data, from, dst);
      } else {
        OnMgmt(data, from, dst, ifindex);
      }
    }
  }

  bool IsSubnetBroadcast(uint32_t dst, const SimSwitch& s) const {
    return s.mask != 0xFFFFFFFFu && dst == (s.ip | ~s.mask);
  }

  void OnMgmt(std::span<const uint8_t> data, Endpoint from, uint32_t dst, int ifindex) {
    bool multicast = IsMulticast(dst);
    if (multicast && dst != opt_.group) return;
    int64_t nowMs = NowMs();
    // One broadcast can reach many switches, so the loop goes on after an answer. Each switch has
    // its own state, address and reply.
    for (size_t i = 0; i < sw_.size(); ++i) {
      SimSwitch& s = sw_[i];
      RequestMeta meta{Delivery::kUnicast, from.ip, from.port, nowMs};
      if (multicast) {
        meta.delivery = Delivery::kMulticast;
      } else if (dst == 0xFFFFFFFFu || IsSubnetBroadcast(dst, s)) {
        meta.delivery = Delivery::kBroadcast;
      } else if (dst != s.ip) {
        continue;
      }
      // Broadcast and multicast reach the switches on the arrival interface only.
      if (meta.delivery != Delivery::kUnicast && s.ifindex != 0 && ifindex != 0 &&
          s.ifindex != ifindex) {
        continue;
      }
      // Asked only once the datagram is known to reach this switch, so its loss plan does not
      // count traffic for others.
      if (!Hears(s, nowMs)) continue;
      MgmtOutcome out = HandleRequest(data, opt_.protocolId, s, meta);
      if (!out.answer) continue;
      // Sent before the address is committed, because SendFrom takes s.ip as the source: the
      // requester hears from the address it asked.
      SendReply(s, out.reply, from);
      uint32_t old = s.ip;
      if (CommitPendingAddress(s)) AddressChanged(s, old);
    }
  }

  void AddressChanged(SimSwitch& s, uint32_t old) {
    EnsureAddress(s.ip, s.mask);
    ResolveInterfaces();
    Log(MacText(s.mac) + " moved from " + Ipv4Text(old) + " to " + Ipv4Text(s.ip));
    if (s.ifindex == 0) Log(Ipv4Text(s.ip) + " is not a local address; its replies will fail");
  }

  // A fixed route decides alone; only kAuto looks at the requester's address. The requester's port
  // is kept in every case, and multicast without a group becomes broadcast.
  Endpoint ReplyTarget(const SimSwitch& s, Endpoint from) const {
    switch (s.route) {
      case ReplyRoute::kUnicast:
        return from;
      case ReplyRoute::kBroadcast:
        return {0xFFFFFFFFu, from.port};
      case ReplyRoute::kMulticast:
        return {opt_.group != 0 ? opt_.group : 0xFFFFFFFFu, from.port};
      case ReplyRoute::kAuto:
        break;
    }
    // A requester outside the switch's subnet can only be reached by broadcast.
    if ((from.ip & s.mask) != (s.ip & s.mask)) return {0xFFFFFFFFu, from.port};
    return from;
  }

  // Sends from the switch's own address through the shared socket.
  bool SendFrom(int fd, const SimSwitch& s, std::span<const uint8_t> bytes, Endpoint to) {
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_port = htons(to.port);
    d.sin_addr.s_addr = htonl(to.ip);
    // Three tries with waits of up to 50 ms each hold up the single thread for about 150 ms at
    // worst. Other errors end the loop at once.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (SendFromAddress(fd, d, bytes, htonl(s.ip), s.ifindex) >= 0) return true;
      if (errno != EAGAIN && errno != EWOULDBLOCK) break;
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 50);  // the send buffer is full: wait a little, a bounded number of times
    }
    Log("send from " + Ipv4Text(s.ip) + " to " + Ipv4Text(to.ip) +
        " failed: " + std::strerror(errno));
    return false;
  }

  void SendReply(const SimSwitch& s, const std::vector<uint8_t>& bytes, Endpoint from) {
    Endpoint to = ReplyTarget(s, from);
    uint16_t port = static_cast<uint16_t>(opt_.basePort + 2);
    // Recorded only after a successful send, so a tx line means that the kernel took the datagram.
    if (SendFrom(mgmt_.fd, s, bytes, to)) {
      record_.Write(ElapsedUs(), "tx", "mgmt", {s.ip, port}, to, bytes);
    }
  }

  void OnTftp(std::span<const uint8_t> data, Endpoint from, uint32_t dst) {
    for (size_t i = 0; i < sw_.size(); ++i) {
      // Only the exact address counts here; unlike management requests, TFTP to a broadcast
      // address is not spread over the switches.
      if (sw_[i].ip != dst) continue;
      OnSwitchTftp(i, data, from);
      return;  // one switch owns an address's uploads
    }
  }

  // Called for packets from the shared socket and from an upload's own. HandleTftp moves the
  // session on, and this method acts on the state it leaves: it opens or closes the socket, sends
  // the answer and starts the reboot.
  void OnSwitchTftp(size_t i, std::span<const uint8_t> data, Endpoint from) {
    SimSwitch& s = sw_[i];
    if (Silenced(s, NowMs())) return;
    TftpSession& session = sessions_[i];
    // RFC 1350: during an upload, DATA from another address or port than the write
    // request's is not part of it; it gets ERROR 5 and the upload goes on. An
    // uploader that serves several switches from one port is told apart by address.
    const bool isData = data.size() >= 2 && (data[0] << 8 | data[1]) == kTftpData;
    if (isData && session.state == TftpSession::State::kReceiving && uploads_[i].uploader != from) {
      auto error = TftpErrorPacket(5, "Unknown transfer ID");
      if (SendFrom(tftp_.fd, s, error, from)) {
        record_.Write(ElapsedUs(), "tx", "tftp", {s.ip, opt_.tftpPort}, from, error);
      }
      return;
    }
    TftpOutcome out = HandleTftp(data, s, session);
    // Receiving with no block yet means that the write request was accepted. A repeated request
    // sets the start time and uploader again until the first block arrives.
    if (session.state == TftpSession::State::kReceiving && session.lastBlock == 0) {
      uploads_[i].startUs = ElapsedUs();
      uploads_[i].uploader = from;
      if (uploads_[i].fd.fd < 0 || uploads_[i].peer != from) {
        // A write request began an upload: its packets come to a socket of its own.
        OpenSession(i, from);
      }
    }
    if (!out.reply.empty() && SendTftpReply(i, out.reply, from)) {
      record_.Write(ElapsedUs(), "tx", "tftp", {s.ip, opt_.tftpPort}, from, out.reply);
    }
    if (out.completed) Upgraded(s, session, ElapsedUs() - uploads_[i].startUs);
    // Comes last, so the final answer can still leave by the upload's own socket.
    if (session.state != TftpSession::State::kReceiving) CloseSession(i);
  }

  // A socket bound to the switch's address and port 69 and connected to the
  // uploader, as a TFTP server opens one per transfer: the kernel hands it the
  // upload's packets and sends its answers without a route lookup per packet.
  // Late packets (a resent final block) reach the shared socket again.
  void OpenSession(size_t i, Endpoint peer) {
    // A socket connected to an earlier uploader would not receive the new one's packets, so it is
    // closed first.
    CloseSession(i);
    const SimSwitch& s = sw_[i];
    Fd fd(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.fd < 0) return;
    int one = 1;
    setsockopt(fd.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (!device_.empty()) {
      setsockopt(fd.fd, SOL_SOCKET, SO_BINDTODEVICE, device_.c_str(),
                 static_cast<socklen_t>(device_.size()));
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(opt_.tftpPort);
    local.sin_addr.s_addr = htonl(s.ip);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(peer.port);
    remote.sin_addr.s_addr = htonl(peer.ip);
    if (bind(fd.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd.fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0 ||
        !Add(fd.fd, kTagTftpSessionBase + i)) {
      return;  // the shared socket serves the upload
    }
    // Stored only after every step has worked, so an fd of 0 or more means bound, connected and
    // watched. On the early returns the local Fd closes itself.
    uploads_[i].fd = std::move(fd);
    uploads_[i].peer = peer;
  }

  // Does nothing without an open socket, so callers need not check. uploader and startUs are kept.
  void CloseSession(size_t i) {
    if (uploads_[i].fd.fd < 0) return;
    epoll_ctl(ep_.fd, EPOLL_CTL_DEL, uploads_[i].fd.fd, nullptr);
    uploads_[i].fd = Fd{};
  }

  // Tries the upload's own socket first. If there is none, the target differs or the send fails,
  // the shared socket sends with the switch's address as source.
  bool SendTftpReply(size_t i, std::span<const uint8_t> reply, Endpoint to) {
    const Upload& upload = uploads_[i];
    if (upload.fd.fd >= 0 && to == upload.peer &&
        send(upload.fd.fd, reply.data(), reply.size(), 0) >= 0) {
      return true;
    }
    return SendFrom(tftp_.fd, sw_[i], reply, to);
  }

  void DrainSession(size_t i) {
    uint8_t buf[65536];
    // OnSwitchTftp may close or replace the socket, so it is looked up again before every read.
    for (size_t n = 0; n < kMaxDrainPerWake && uploads_[i].fd.fd >= 0; ++n) {
      ssize_t got = recv(uploads_[i].fd.fd, buf, sizeof buf, 0);
      if (got < 0) return;
      // The socket is connected, so the sender can only be the peer. It is copied because
      // OpenSession may overwrite the stored one during the call below.
      const Endpoint from = uploads_[i].peer;
      std::span<const uint8_t> data(buf, static_cast<size_t>(got));
      record_.Write(ElapsedUs(), "rx", "tftp", from, {sw_[i].ip, opt_.tftpPort}, data);
      OnSwitchTftp(i, data, from);
    }
  }

  // tookUs: from the answer to the write request to the final block.
  void Upgraded(SimSwitch& s, const TftpSession& session, int64_t tookUs) {
    std::string mac = MacText(s.mac);
    char took[32];
    std::snprintf(took, sizeof took, " in %.3f s", static_cast<double>(tookUs) / 1e6);
    std::string note = mac + " received " + std::to_string(session.image.size()) + " bytes" + took;
    if (!opt_.storeDir.empty()) {
      std::string plain;
      // Colons are left out of the file name: 00:11:22:33:44:55 becomes 001122334455, followed by
      // a hyphen and the uploaded name.
      for (char c : mac) {
        if (c != ':') plain.push_back(c);
      }
      std::string path = opt_.storeDir + "/" + plain + "-" + SafeFileName(session.fileName);
      // Written under a temporary name and renamed once complete, so a reader does not find half
      // an image under the final name.
      std::string tmp = path + ".part";
      std::FILE* f = std::fopen(tmp.c_str(), "wb");
      bool ok = f != nullptr && std::fwrite(session.image.data(), 1, session.image.size(), f) ==
                                    session.image.size();
      // fclose writes out what is still buffered, so its failure means that the image is not fully
      // stored.
      if (f != nullptr && std::fclose(f) != 0) ok = false;
      ok = ok && std::rename(tmp.c_str(), path.c_str()) == 0;
      note += ok ? " into " + path : "; storing " + path + " failed";
    }
    // Widened before the addition, so two large waits cannot overflow: 60 and 30 seconds give
    // 90000 ms.
    int64_t waitMs = (static_cast<int64_t>(s.waitA) + s.waitB) * 1000;
    // Starts the reboot: Hears refuses management datagrams until this time, and Tick ends it
    // through FinishReboot. A failed store does not prevent it.
    s.silentUntilMs = NowMs() + waitMs;
    Log(note + "; back in " + std::to_string(waitMs / 1000) + " s");
  }

  void AcceptHttp() {
    for (size_t i = 0; i < 64; ++i) {
      int c = accept4(http_.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (c < 0) return;
      Fd fd(c);
      if (conns_.size() >= kMaxHttpConnections) continue;  // closes it
      sockaddr_in local{};
      socklen_t len = sizeof local;
      // One listening socket serves all switches; the address the client connected to tells
      // ServeHttp whose page to send.
      getsockname(c, reinterpret_cast<sockaddr*>(&local), &len);
      // Tags are not reused, so an event left over from a closed connection finds no entry and is
      // ignored.
      uint64_t tag = kTagHttpBase + nextConn_++;
      if (!Add(c, tag, EPOLLIN | EPOLLOUT | EPOLLRDHUP)) continue;
      auto conn = std::make_unique<HttpConn>();
      conn->fd = std::move(fd);
      conn->localIp = ntohl(local.sin_addr.s_addr);
      conn->deadlineUs = NowUs() + kHttpDeadlineMs * 1000;
      conns_[tag] = std::move(conn);
    }
  }

  // Works in two stages that may span several calls: collect the request up to its blank line,
  // then write the response. Each call goes as far as the socket allows.
  void ServeHttp(uint64_t tag) {
    auto it = conns_.find(tag);
    if (it == conns_.end()) return;
    HttpConn& c = *it->second;
    if (c.out.empty()) {
      char buf[1024];
      for (int i = 0; i < 8 && c.in.size() < kMaxHttpRequest; ++i) {
        ssize_t n = read(c.fd.fd, buf, sizeof buf);
        if (n == 0) return CloseHttp(tag);
        if (n < 0) break;
        c.in.append(buf, static_cast<size_t>(n));
      }
      // A request that reaches the size limit without a blank line is answered all the same, so it
      // does not wait for the deadline.
      if (c.in.find("\r\n\r\n") == std::string::npos && c.in.find("\n\n") == std::string::npos &&
          c.in.size() < kMaxHttpRequest) {
        return;
      }
      // The request text plays no part in the choice: any request to a switch's address gets its
      // status page, and other addresses get the not-found response.
      const SimSwitch* s = nullptr;
      for (auto& w : sw_) {
        if (w.ip == c.localIp) s = &w;
      }
      c.out = s != nullptr ? StatusPageResponse(*s) : NotFoundResponse();
    }
    // sent survives between calls, so a partial write resumes where it stopped: 1000 of 3000 bytes
    // written leaves 2000 for the next event.
    while (c.sent < c.out.size()) {
      ssize_t n = write(c.fd.fd, c.out.data() + c.sent, c.out.size() - c.sent);
      if (n <= 0) return;  // wait for room
      c.sent += static_cast<size_t>(n);
    }
    CloseHttp(tag);
  }

  void CloseHttp(uint64_t tag) {
    auto it = conns_.find(tag);
    if (it == conns_.end()) return;
    epoll_ctl(ep_.fd, EPOLL_CTL_DEL, it->second->fd.fd, nullptr);
    // Destroys the connection and closes its descriptor, so a reference to it must not be used
    // after this call.
    conns_.erase(it);
  }

  // Runs after every wait, also when no event came, since reboots and deadlines end by time alone.
  void Tick() {
    int64_t nowMs = NowMs();
    for (auto& s : sw_) {
      uint32_t old = s.ip;
      if (FinishReboot(s, nowMs)) AddressChanged(s, old);
    }
    int64_t nowUs = NowUs();
    // Collected first, because CloseHttp erases from the map that the loop walks.
    std::vector<uint64_t> expired;
    for (auto& [tag, c] : conns_) {
      if (nowUs >= c->deadlineUs) expired.push_back(tag);
    }
    for (uint64_t tag : expired) CloseHttp(tag);
  }

  const SimOptions& opt_;
  std::vector<SimSwitch>& sw_;
  std::vector<TftpSession> sessions_;
  // Per switch: the socket of its upload while one runs, its uploader, and when
  // the write request was answered.
  struct Upload {
    Fd fd;
    // The address the upload's own socket is connected to. It differs from uploader, which is set
    // even when no such socket could be opened.
    Endpoint peer;
    Endpoint uploader;  // where the upload's write request came from
    int64_t startUs = 0;
  };
  std::vector<Upload> uploads_;
  std::string device_;
  DatagramRecord record_;
  Fd ep_, sig_, mgmt_, tftp_, http_;
  std::map<uint64_t, std::unique_ptr<HttpConn>> conns_;
  uint64_t nextConn_ = 0;
  int64_t startUs_ = 0;
  bool stop_ = false;
};

}  // namespace

// Returns 0 after a normal stop and 1 when setup or the wait fails. The switches are changed in
// place, so the caller's list holds their final state.
int RunSimulator(const SimOptions& options, std::vector<SimSwitch>& switches) {
  Simulator sim(options, switches);
  return sim.Run();
}

}  // namespace quorix::sim
