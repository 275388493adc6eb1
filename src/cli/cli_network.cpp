#include "cli/cli_network.h"

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "cli/exit_status.h"
#include "net/interface_tables.h"
#include "net/interface_watcher.h"
#include "net/port_holder.h"
#include "net/relay_server.h"
#include "net/socket_events.h"
#include "net/socket_set.h"
#include "platform/clock.h"
#include "protocol/mgmt.h"

namespace quorix::cli {

namespace {

std::string& RunName() {
  static std::string name = "quorix-cli";
  return name;
}

// Rounds up, so 0.4 ms left gives 1 and not 0; rounding down would make callers spin through the
// last millisecond. A deadline already past gives 0, because poll takes a negative timeout as a
// wait without end.
int MillisUntil(SteadyClock::time_point until) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(until - SteadyClock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Names the owner that does not answer (empty: unknown) and ends the command.
[[noreturn]] void SilentOwnerExit(const std::string& owner) {
  std::cerr << "quorix-cli: another process holds this PC's switch ports and does not answer ("
            << (owner.empty() ? "" : owner + (owner.ends_with("stopped") ? "" : ": "))
            << (owner.ends_with("stopped") ? "" : "waiting at a password prompt?")
            << "); try again when it is done\n";
  std::exit(kExitFailed);
}

}  // namespace

void SetRunName(const std::string& name) {
  RunName() = name;
}

struct CliNetwork::Own {
  explicit Own(const Settings& settings) : set(settings), watcher(set, tables) {}
  SocketSet set;
  SystemInterfaceTables tables;
  InterfaceWatcher watcher;
  std::unique_ptr<RelayServer> server;
  ReceiveBatchBuffers batch;  // 96 KiB: on the heap with the rest
};

// Keeps a reference to settings, which must outlive this object. Construction can end the process,
// through Claim, when the ports are held by a process that does not answer.
CliNetwork::CliNetwork(const Settings& settings) : settings_(settings) {
  // No thread of ours watches the sockets: the command's loop does.
  AsyncSelect().UseGuiThreadWait([] {});
  Claim();
}

// The earlier transport goes back first, so nothing can send through the relay or the set while
// they are torn down. The relay goes before the connection it refers to, and the server before the
// sockets it uses are closed.
CliNetwork::~CliNetwork() {
  if (installed_) SetNetwork(previous_);
  relay_.reset();
  owner_.reset();
  if (own_) {
    own_->server.reset();
    own_->set.CloseAll();
  }
}

// Only the first call records the earlier transport. If P was in place, a client that later
// becomes owner installs its relay and then its set, yet previous_ stays P, which the destructor
// puts back.
void CliNetwork::Install(Transport* transport) {
  Transport* before = SetNetwork(transport);
  if (!installed_) previous_ = before;
  installed_ = true;
}

void CliNetwork::Claim() {
  OwnerClaim claim = ClaimEngine(RelayKind::Hello, RunName());
  place_ = claim.place;
  silenceTold_ = false;
  static bool saidFallback = false;
  if (place_ && !place_->refused.empty() && !saidFallback) {
    saidFallback = true;
    std::cerr << "quorix-cli: " << place_->refused << "; the one-owner lock is in "
              << place_->folder << " instead\n";
  }
  if (claim.owner) {
    relay_.reset();
    owner_ = std::move(claim.owner);
    relay_ = std::make_unique<RelayTransport>(*owner_);
    Install(relay_.get());
    return;
  }
  if (claim.notInGroup) {
    // Binding beside the service would only find its ports taken.
    std::cerr << "quorix-cli: " << claim.error << '\n';
    std::exit(kExitFailed);
  }
  if (claim.refused) {
    std::cerr << "quorix-cli: " << claim.error << "; try again when fewer commands run\n";
    std::exit(kExitFailed);
  }
  if (claim.busy) {
    // Binding beside it would split the switches' answers between us.
    SilentOwnerExit(claim.holder ? DescribeOwner(claim.holder->name, claim.holder->pid) : "");
  }
  if (!claim.lock) {
    // Bound without the lock, a second process of the user's would split the
    // switches' answers with this one.
    std::cerr << "quorix-cli: " << claim.error
              << "; the switch ports are not bound without the one-owner lock\n";
    std::exit(kExitFailed);
  }
  BecomeOwner(std::move(claim.lock));
}

void CliNetwork::BecomeOwner(std::unique_ptr<OwnerLock> lock) {
  own_ = std::make_unique<Own>(settings_);
  own_->watcher.RunPass();
  if (const uint16_t taken = own_->set.TakenPort(); taken != 0 && !own_->set.ManagementBound()) {
    // Its answers never reach us: say whose the ports are rather than that sends fail.
    std::cerr << "quorix-cli: " << PortTakenText(taken) << '\n';
    std::exit(kExitFailed);
  }
  Install(&own_->set);
  relay_.reset();
  owner_.reset();
  if (!lock || !place_) return;
  std::string error;
  own_->server = std::make_unique<RelayServer>(*place_, std::move(lock), own_->set,
                                               OwnerIdentity{OwnerFace::Command, RunName()},
                                               SystemClock(), error);
  if (!error.empty()) std::cerr << "quorix-cli: " << error << '\n';
}

bool CliNetwork::CanPoll() const {
  return !own_ || own_->set.ManagementBound();
}

std::vector<CliNetwork::LocalAddress> CliNetwork::Addresses() const {
  std::vector<LocalAddress> out;
  for (const UpgradeAddressRow& row : Network().ReadAddressTable().rows) {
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
  if (own_) {
    WaitAsOwner(until, onMgmt, onTftp);
  } else {
    WaitAsClient(until, onMgmt, onTftp);
  }
}

void CliNetwork::ServeBriefly() {
  WaitOnce(SteadyClock::now() + std::chrono::milliseconds(50), {}, {});
}

void CliNetwork::WaitAsOwner(SteadyClock::time_point until, const Handler& onMgmt,
                             const Handler& onTftp) {
  SocketSet& set = own_->set;
  std::vector<int> mgmt = set.ReceiveSockets(SocketKind::Management);
  std::vector<int> tftp = set.ReceiveSockets(SocketKind::Tftp);
  std::vector<RelayServer::Watch> relay;
  if (own_->server) relay = own_->server->Watches(false);
  std::vector<pollfd> fds;
  for (int fd : mgmt) fds.push_back({fd, POLLIN, 0});
  for (int fd : tftp) fds.push_back({fd, POLLIN, 0});
  for (const RelayServer::Watch& w : relay) {
    fds.push_back({w.fd, static_cast<short>(POLLIN | (w.write ? POLLOUT : 0)), 0});
  }
  // Clients' sends waiting for their turn go out on the next pass.
  if (own_->server && own_->server->HasPendingSends())
    until = std::min(until, SteadyClock::now() + kPendingTick);
  if (poll(fds.data(), fds.size(), MillisUntil(until)) <= 0) return;
  const size_t sockets = mgmt.size() + tftp.size();
  for (size_t i = sockets; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    const bool readable = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    own_->server->OnReady(fds[i].fd, readable, (fds[i].revents & POLLOUT) != 0);
  }
  // A site of thousands of switches answers a round's discovery at once: the
  // burst is drained 64 datagrams a system call (recvmmsg), up to kMaxBatches
  // from one socket per wait, so the socket's buffer empties faster than it
  // fills. Each datagram still passes the relay's diversion (in ReceiveBatch).
  constexpr int kMaxBatches = 256;
  ReceiveBatchBuffers& batch = own_->batch;
  for (size_t i = 0; i < sockets; ++i) {
    if ((fds[i].revents & POLLIN) == 0) continue;
    const Handler& handler = i >= mgmt.size() ? onTftp : onMgmt;
    for (int n = 0; n < kMaxBatches; ++n) {
      const int got = set.ReceiveBatch(fds[i].fd, batch);
      if (got <= 0) break;
      for (size_t k = 0; handler && k < batch.count; ++k) {
        handler(std::span<const uint8_t>(batch.data[k].data(), batch.length[k]),
                batch.source[k].ipHostOrder);
      }
      if (static_cast<size_t>(got) < kReceiveBatch) break;
    }
  }
}

void CliNetwork::NoteOwnerSilence() {
  const bool silent = owner_->OwnerSilent();
  if (silent == silenceTold_) return;
  const std::string owner = DescribeOwner(owner_->ownerName(), owner_->ownerPid());
  if (silent && !goOnWhenSilent_) SilentOwnerExit(owner);
  silenceTold_ = silent;
  std::cerr << "quorix-cli: the owner of the switch ports (" << owner
            << (silent ? ") does not answer; no switch is judged until it does\n"
                       : ") answers again\n");
}

void CliNetwork::WaitAsClient(SteadyClock::time_point until, const Handler& onMgmt,
                              const Handler& onTftp) {
  // Short waits, so that the owner is asked after often enough.
  until = std::min(until, SteadyClock::now() + kEchoEvery);
  owner_->KeepAlive();
  pollfd p{owner_->fd(), POLLIN, 0};
  const int ready = poll(&p, 1, MillisUntil(until));
  if (ready <= 0) {
    NoteOwnerSilence();
    return;
  }
  std::vector<uint8_t> bytes;
  std::array<uint8_t, kDatagramSize> buffer;
  for (int n = 0; n < 4096; ++n) {
    RelayMessage m;
    RelayConnection::Read r = owner_->Receive(bytes, m);
    if (r == RelayConnection::Read::Nothing) break;
    if (r == RelayConnection::Read::Ended) {
      // The owner ended (killed, perhaps): the next owner is whoever comes first.
      Claim();
      return;
    }
    // Handlers read a full datagram buffer, as from the sockets.
    buffer.fill(0);
    std::copy(m.datagram.begin(), m.datagram.end(), buffer.begin());
    std::span<const uint8_t> datagram(buffer.data(), m.datagram.size());
    if (m.kind == RelayKind::Management && onMgmt) onMgmt(datagram, m.ip);
    if (m.kind == RelayKind::Tftp && onTftp) onTftp(datagram, m.ip);
  }
  NoteOwnerSilence();
}

}  // namespace quorix::cli
