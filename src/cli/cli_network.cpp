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
  for (const UpgradeAddressRow& row : set_.ReadAddressTable().rows) {
    out.push_back({row.address, row.mask});
  }
  return out;
}

bool CliNetwork::IsLocalSubnet(uint32_t address) const {
  for (const LocalAddress& a : Addresses()) {
    if ((a.address & a.mask) == (address & a.mask)) return true;
  }
  return false;
}

void CliNetwork::WaitOnce(SteadyClock::time_point until, const Handler& onMgmt,
                          const Handler& onTftp) {
  std::vector<int> mgmt = set_.ReceiveSockets(SocketKind::Management);
  std::vector<int> tftp = set_.ReceiveSockets(SocketKind::Tftp);
  std::vector<pollfd> fds;
  for (int fd : mgmt) fds.push_back({fd, POLLIN, 0});
  for (int fd : tftp) fds.push_back({fd, POLLIN, 0});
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
      ssize_t got = set_.Receive(fds[i].fd, buffer, from);
      if (got < 0) break;
      std::span<const uint8_t> datagram(buffer.data(), static_cast<size_t>(got));
      const Handler& handler = i >= mgmt.size() ? onTftp : onMgmt;
      if (handler) handler(datagram, from.ipHostOrder);
    }
  }
}

}  // namespace quorix::cli
