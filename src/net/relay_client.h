// A client's side of the relay: the connection to the owner of the switch
// ports, and the transport that hands every send to it. The owner sends from
// its own sockets and hands back only what answers this client's requests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/owner_hearing.h"
#include "net/owner_lock.h"
#include "net/owner_place.h"
#include "net/relay_message.h"
#include "net/transport.h"

namespace quorix {

// How long a send waits for room before it fails (an owner that stopped reading).
inline constexpr std::chrono::milliseconds kRelaySendWait{5000};

class RelayConnection {
 public:
  // Connects, introduces this process (kind Hello or Raise, with its name) and
  // waits at most limit for the owner's welcome. nullptr when no owner listens
  // (error says why); refused is set when the owner serves all the clients it can,
  // connectError to connect's errno when that failed (0 otherwise).
  static std::unique_ptr<RelayConnection> Connect(const std::string& socketPath, RelayKind kind,
                                                  const std::string& name,
                                                  std::chrono::milliseconds limit,
                                                  std::string& error, bool* refused = nullptr,
                                                  int* connectError = nullptr);
  ~RelayConnection();
  RelayConnection(const RelayConnection&) = delete;
  RelayConnection& operator=(const RelayConnection&) = delete;

  int fd() const { return fd_; }
  // Who the owner said it is.
  OwnerFace ownerFace() const { return face_; }
  const std::string& ownerName() const { return name_; }
  uint32_t ownerPid() const { return pid_; }

  // Sends one message, waiting for room at most kRelaySendWait; false (errno
  // set) when it cannot go.
  bool Send(const RelayMessage& message);

  // While the client waits: asks whether the owner is still there (an echo)
  // when it is time to (owner_hearing.h).
  void KeepAlive();
  // An echo went unanswered for kOwnerSilence.
  bool OwnerSilent() const;
  // The owner answered throughout since then: what this client asked since surely
  // left, and the answers came back.
  bool OwnerAnsweredSince(std::chrono::steady_clock::time_point since) const;

  enum class Read { Message, Nothing, Ended };
  // One message without waiting, into bytes (its datagram points there).
  Read Receive(std::vector<uint8_t>& bytes, RelayMessage& message);
  bool Ended() const { return ended_; }

 private:
  explicit RelayConnection(int fd) : fd_(fd), hearing_(std::chrono::steady_clock::now()) {}
  int fd_;
  OwnerHearing hearing_;
  uint32_t echoToken_ = 0;
  OwnerFace face_ = OwnerFace::Window;
  std::string name_;
  uint32_t pid_ = 0;
  bool ended_ = false;
};

// The transport of a client: every send goes to the owner; nothing is received
// through it (the client reads the connection, RelayConnection::Receive).
class RelayTransport : public Transport {
 public:
  explicit RelayTransport(RelayConnection& connection) : connection_(connection) {}

  int SendUnicast(uint32_t ipHostOrder, std::span<const uint8_t> datagram) override;
  int SendBroadcast(std::span<const uint8_t> datagram) override;
  int SendMulticast(std::span<const uint8_t> datagram) override;
  int SendTftp(uint32_t ipHostOrder, std::span<const uint8_t> datagram, uint16_t port,
               uint32_t deviceMaskHostOrder) override;
  // The owner keeps the group membership.
  void SendIgmpReport(std::span<const uint8_t>) override {}
  int LastError() const override;
  // The client reads the connection instead.
  std::optional<Received> ReceiveWaiting(ReceiveKinds, std::span<uint8_t>, int) override {
    return std::nullopt;
  }
  // The same namespace as the owner's, so the same addresses.
  AddressTable ReadAddressTable() const override { return ReadMachineAddressTable(); }

 private:
  int Relay(const RelayMessage& message);
  RelayConnection& connection_;
};

// Where this process stands: the owner (it holds the lock), or a client of the
// owner that runs (a connection), or neither: another process holds the lock
// and does not answer (busy), or serves all the clients it can (busy and
// refused; error names it), or there is no private folder to meet in (error),
// or the service's folder or socket refuses this user (notInGroup; error says
// which group to join).
struct OwnerClaim {
  std::optional<OwnerPlace> place;
  std::unique_ptr<OwnerLock> lock;
  std::unique_ptr<RelayConnection> owner;
  bool busy = false;
  bool refused = false;
  bool notInGroup = false;
  std::optional<LockHolder> holder;  // busy: who holds the lock, as it wrote
  std::string error;
};

// The service of this namespace first (a client of it, or refused by it), then
// the user's own place: takes the lock, or else connects to its holder; tries
// again for a little while when the holder is between its lock and its socket,
// or just ended. The service itself claims its own place only.
OwnerClaim ClaimEngine(RelayKind kind, const std::string& name);

}  // namespace quorix
