#include "cli/cli_network.h"

#include <arpa/inet.h>
#include <poll.h>

#include <array>
#include <cerrno>

#include "net/socket_events.h"
#include "protocol/mgmt.h"

namespace quorix::cli {

CliNetwork::CliNetwork(const Settings& settings)
    : set_(settings), watcher_(set_, tables_), previous_(nullptr) {
  // No thread of ours watches the sockets: the command's loop does.
  AsyncSelect().UseGuiThreadWait([] {});
  watcher_.RunPass();
  previous_ = SetNetwork(&set_);
}

CliNetwork::~CliNetwork() {
  SetNetwork(previous_);
  set_.CloseAll();
}

std::vector<CliNetwork::LocalAddress> CliNetwork::Addresses() const {
  std::vector<LocalAddress> out;
  auto lock = set_.Lock();
  for (const InterfaceSockets& iface : set_.Interfaces()) {
    for (const AddressSockets& a : iface.addresses) {
      if (a.slot >= 0) out.push_back({ntohl(a.address), ntohl(a.mask)});
    }
  }
  return out;
}

bool CliNetwork::IsLocalSubnet(uint32_t address) const {
  for (const LocalAddress& a : Addresses()) {
    if ((a.address & a.mask) == (address & a.mask)) return true;
  }
  return false;
}

std::vector<CliNetwork::Watched> CliNetwork::Sockets() const {
  std::vector<Watched> out;
  auto lock = set_.Lock();
  auto add = [&out](int fd, bool tftp) {
    if (fd != kInvalidSocket) out.push_back({fd, tftp});
  };
  for (const InterfaceSockets& iface : set_.Interfaces()) {
    add(iface.wildBroadcastSocket, false);
    add(iface.wildReplySocket, false);
    add(iface.wildMulticastSocket, false);
    for (const AddressSockets& a : iface.addresses) {
      add(a.replySocket, false);
      add(a.broadcastSocket, false);
      add(a.multicastSocket, false);
      add(a.tftpSocket, true);
    }
  }
  return out;
}

void CliNetwork::WaitOnce(SteadyClock::time_point until, const Handler& onMgmt,
                          const Handler& onTftp) {
  std::vector<Watched> watched = Sockets();
  std::vector<pollfd> fds;
  fds.reserve(watched.size());
  for (const Watched& w : watched) fds.push_back({w.fd, POLLIN, 0});
  auto left = std::chrono::ceil<std::chrono::milliseconds>(until - SteadyClock::now());
  int timeout = left.count() < 0 ? 0 : static_cast<int>(left.count());
  if (poll(fds.data(), fds.size(), timeout) <= 0) return;
  std::array<uint8_t, kDatagramSize> buffer;
  for (size_t i = 0; i < fds.size(); ++i) {
    if ((fds[i].revents & POLLIN) == 0) continue;
    // Drain, but never more than a burst's worth from one socket per wait.
    for (int n = 0; n < 1024; ++n) {
      buffer.fill(0);
      SourceAddress from;
      ssize_t got = ReceiveFrom(fds[i].fd, buffer, from);
      if (got < 0) break;
      std::span<const uint8_t> datagram(buffer.data(), static_cast<size_t>(got));
      const Handler& handler = watched[i].tftp ? onTftp : onMgmt;
      if (handler) handler(datagram, from.ipHostOrder);
    }
  }
}

}  // namespace quorix::cli
