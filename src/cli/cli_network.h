// The command line's network. The first process of the user's in this network
// namespace owns the switch ports: it makes the socket set of every local
// address, installs it as the process's sender and serves other processes'
// commands from it while it runs. A command that finds an owner (the window, or
// another command) is its client: its sends go to the owner and the answers to
// its own requests come back. Either way one wait reads what arrives; nothing
// is delivered through window messages. A client whose owner ends becomes the
// owner itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/relay_client.h"
#include "net/transport.h"

namespace quorix {
struct Settings;
}

namespace quorix::cli {

using SteadyClock = std::chrono::steady_clock;

// The name this run gives an owner or a client that asks ("quorix-cli poll").
void SetRunName(const std::string& name);

class CliNetwork {
 public:
  using Handler = std::function<void(std::span<const uint8_t> datagram, uint32_t sourceHostOrder)>;

  explicit CliNetwork(const Settings& settings);
  ~CliNetwork();
  CliNetwork(const CliNetwork&) = delete;
  CliNetwork& operator=(const CliNetwork&) = delete;

  // Local IPv4 addresses (host order), with their masks.
  struct LocalAddress {
    uint32_t address = 0;
    uint32_t mask = 0;
  };
  std::vector<LocalAddress> Addresses() const;
  // True when address (host order) lies in the subnet of a local address.
  bool IsLocalSubnet(uint32_t address) const;

  // Waits until something arrives or until is reached (or a signal interrupts the
  // wait), then reads every queued datagram: management ones go to onMgmt, TFTP
  // ones to onTftp. One wait per call; callers loop.
  void WaitOnce(SteadyClock::time_point until, const Handler& onMgmt, const Handler& onTftp);
  // A moment's wait that serves the owner's clients while the command waits on
  // something else (its password prompt); what arrives for the command is dropped.
  void ServeBriefly();

  // True while this process owns the ports.
  bool Owner() const { return own_ != nullptr; }
  // A client can (its owner polls); an owner while a management socket is bound.
  bool CanPoll() const;

  // A client whose owner stops answering says so and ends, naming it; a command
  // that watches (poll --watch, serve) asks to go on instead, and judges no
  // switch while the owner is silent.
  void GoOnWhenOwnerSilent() { goOnWhenSilent_ = true; }
  bool OwnerSilent() const { return owner_ && owner_->OwnerSilent(); }
  // What was sent since then surely left and its answers could come back: always
  // for the owner, for a client while its owner answered throughout.
  bool AnsweredSince(SteadyClock::time_point since) const {
    return !owner_ || owner_->OwnerAnsweredSince(since);
  }

 private:
  struct Own;
  void Claim();
  void BecomeOwner(std::unique_ptr<OwnerLock> lock);
  void WaitAsOwner(SteadyClock::time_point until, const Handler& onMgmt, const Handler& onTftp);
  void WaitAsClient(SteadyClock::time_point until, const Handler& onMgmt, const Handler& onTftp);
  void Install(Transport* transport);
  void NoteOwnerSilence();

  const Settings& settings_;
  std::optional<OwnerPlace> place_;
  std::unique_ptr<Own> own_;
  std::unique_ptr<RelayConnection> owner_;
  std::unique_ptr<RelayTransport> relay_;
  Transport* previous_ = nullptr;
  bool installed_ = false;
  bool goOnWhenSilent_ = false;
  bool silenceTold_ = false;
};

}  // namespace quorix::cli
