/*
 * Lets a test in the PC namespace act as other nodes of the lab. Namespace() turns a node name
 * into the name used under /run/netns, and InLabPc, Shell and SocketIn build on it. SocketIn moves
 * the calling thread into the node's namespace just long enough to create a socket, and Peer wraps
 * such a socket for sending and receiving. Addresses are kept in network order throughout, while
 * ports are in host order until they enter a sockaddr.
 */
#include "lab/support/lab_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "source_send.h"

namespace quorix::lab {

std::string Namespace(const std::string& node) {
  const char* suffix = std::getenv("QUORIX_LAB_SUFFIX");
  // With suffix "a1" the node "pc" becomes "qx-a1-pc".
  return std::string("qx-") + (suffix ? suffix : "") + "-" + node;
}

bool InLabPc() {
  const char* suffix = std::getenv("QUORIX_LAB_SUFFIX");
  if (!suffix || !*suffix) return false;
  struct stat self {
  }, pc{};
  if (stat("/proc/thread-self/ns/net", &self) != 0) return false;
  if (stat(("/run/netns/" + Namespace("pc")).c_str(), &pc) != 0) return false;
  // Two paths name the same namespace when inode and device both match.
  return self.st_ino == pc.st_ino && self.st_dev == pc.st_dev;
}

int Shell(const std::string& command, const std::string& node) {
  std::string line = node.empty() ? command : "ip netns exec " + Namespace(node) + " " + command;
  int status = std::system(line.c_str());
  // An exit status of 3 is returned as 3; a command ended by a signal, or one that could not be
  // started, gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8_t> PcMac(const std::string& device) {
  std::ifstream in("/sys/class/net/" + device + "/address");
  std::string text;
  in >> text;
  std::vector<uint8_t> mac;
  // Steps over two hex digits and a colon. An unreadable file leaves the text empty and so the
  // result too.
  for (size_t i = 0; i + 1 < text.size(); i += 3) {
    mac.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return mac;
}

uint32_t Ip(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

std::string Dotted(uint32_t networkOrder) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = networkOrder;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

int SocketIn(const std::string& node, int domain, int type, int protocol) {
  // Opened before the switch, because afterwards this path would name the target namespace.
  int own = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  int target = open(("/run/netns/" + Namespace(node)).c_str(), O_RDONLY | O_CLOEXEC);
  int fd = -1;
  if (own >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0) {
    // A socket stays in the namespace it was created in, so the thread can go back at once.
    fd = socket(domain, type | SOCK_CLOEXEC, protocol);
    if (setns(own, CLONE_NEWNET) != 0) {
      std::fprintf(stderr, "lab: cannot return to the PC namespace\n");
      // Carrying on would leave this thread's later sockets in the wrong namespace.
      std::abort();
    }
  }
  if (own >= 0) close(own);
  if (target >= 0) close(target);
  return fd;
}

namespace {

sockaddr_in To(uint32_t address, uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  to.sin_port = htons(port);
  return to;
}

}  // namespace

Peer::Peer(const std::string& node, uint32_t address, uint16_t port) {
  fd_ = SocketIn(node);
  if (fd_ < 0) return;
  int one = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  int buffer = 4 << 20;
  // The FORCE variant may exceed the system's limit, given the privilege; 4 << 20 asks for 4 MiB
  // to hold bursts.
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
  sockaddr_in local = To(address, port);
  // A failed bind closes the socket and resets fd_, so ok() reports both kinds of failure.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

Peer::~Peer() {
  if (fd_ >= 0) close(fd_);
}

bool Peer::Join(const char* group, uint32_t local) {
  ip_mreqn join{};
  join.imr_multiaddr.s_addr = Ip(group);
  join.imr_address.s_addr = local;
  return setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) == 0;
}

bool Peer::SendTo(uint32_t address, uint16_t port, const std::vector<uint8_t>& bytes) {
  sockaddr_in to = To(address, port);
  return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
         static_cast<ssize_t>(bytes.size());
}

bool Peer::SendFrom(uint32_t source, uint32_t address, uint16_t port,
                    const std::vector<uint8_t>& bytes) {
  return sim::SendFromAddress(fd_, To(address, port), bytes, source) ==
         static_cast<ssize_t>(bytes.size());
}

std::optional<Datagram> Peer::Receive(std::chrono::milliseconds wait) {
  pollfd p{fd_, POLLIN, 0};
  // A timeout and a poll error both come back as no datagram. Longer datagrams are cut to the 2048
  // bytes below.
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return std::nullopt;
  Datagram d;
  d.bytes.resize(2048);
  sockaddr_in from{};
  socklen_t length = sizeof from;
  // Does not block should the datagram that poll announced be gone by now.
  ssize_t n = recvfrom(fd_, d.bytes.data(), d.bytes.size(), MSG_DONTWAIT,
                       reinterpret_cast<sockaddr*>(&from), &length);
  if (n < 0) return std::nullopt;
  d.bytes.resize(static_cast<size_t>(n));
  d.from = from.sin_addr.s_addr;
  d.fromPort = ntohs(from.sin_port);
  return d;
}

std::vector<Datagram> Peer::ReceiveAll(std::chrono::milliseconds quiet) {
  std::vector<Datagram> all;
  // The quiet time starts anew after each datagram; the cap ends the loop even if traffic never
  // stops.
  for (int i = 0; i < 10000; ++i) {
    auto d = Receive(quiet);
    if (!d) break;
    all.push_back(std::move(*d));
  }
  return all;
}

}  // namespace quorix::lab
