// The owner's side of the relay: the listening socket beside the lock, its
// clients (the user's own processes only, by SO_PEERCRED), the sends it makes
// for them from the owner's sockets and the answers it hands back. Every
// datagram that answers a client's request goes to that client, a copy to each
// when several asked (relay_routes.h). The owner's own handling sees what no
// client's request claims, as before, and of the rest what answers its own
// fresh request too: the set tells the relay of each management send, and
// those the relay makes for a client are not the owner's.
//
// Qt-free and loop-agnostic: the loop that waits (the window's event loop, the
// command line's wait) watches Watches() and calls OnReady. The diversion may
// run on any thread that receives from the set; the rest runs on the loop's.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/owner_lock.h"
#include "net/owner_place.h"
#include "net/relay_message.h"
#include "net/relay_routes.h"
#include "net/socket_set.h"

namespace quorix {

class Clock;

// Who the owner is, as told to a process that finds it.
struct OwnerIdentity {
  OwnerFace face = OwnerFace::Window;
  std::string name;  // "quorix", "quorix-cli poll", ...
};

// The most answers queued for a client that does not read; later ones are dropped
// as the network would drop them.
inline constexpr size_t kMaxQueuedForClient = 8192;

// The most clients served at once, and at most half the descriptors the process
// may open: every client holds one, and the owner's own sockets and files need
// the rest. Those over it are told so and closed at once.
inline constexpr size_t kMaxRelayClients = 128;
// How long the listener goes unwatched when accept finds no descriptor free
// (the connection waits in the backlog instead of waking the loop at once).
inline constexpr std::chrono::milliseconds kAcceptPause{250};

// A client's management sends leave paced, so that the owner's own polls always
// find room in the shared sockets: a burst, then kClientSendRate a second.
inline constexpr double kClientSendBurst = 256;
inline constexpr double kClientSendRate = 2000;
// A datagram to an on-link host whose address is not known yet waits in the
// kernel (and fills the socket's send queue) until resolution gives up, some
// 3 s. At most this many such hosts, not heard from, are sent to at once for all
// clients; each counts until it answers or kUnresolvedHold passes.
inline constexpr size_t kMaxUnresolvedHosts = 32;
inline constexpr std::chrono::milliseconds kUnresolvedHold{3000};
// A client's sends that wait longer are dropped (their answers would come too
// late for any wait), and so are those over kMaxPendingForClient.
inline constexpr std::chrono::milliseconds kPendingLifetime{5000};
inline constexpr size_t kMaxPendingForClient = 16384;
// How often the loop is to come back while sends wait (HasPendingSends).
inline constexpr std::chrono::milliseconds kPendingTick{20};

class RelayServer : public ReceiveDiversion {
 public:
  // Listens at place.socketPath (a stale file there is replaced: the lock is
  // ours) and diverts from set while it lives. error is set when no client can
  // connect; the owner then runs without them.
  RelayServer(const OwnerPlace& place, std::unique_ptr<OwnerLock> lock, SocketSet& set,
              OwnerIdentity identity, Clock& clock, std::string& error);
  ~RelayServer() override;
  RelayServer(const RelayServer&) = delete;
  RelayServer& operator=(const RelayServer&) = delete;

  struct Watch {
    int fd = -1;
    bool write = false;
  };
  // The descriptors to wait on now. idleTftp: also the set's TFTP sockets while
  // a client uploads and nothing of the owner reads them (a loop that does not
  // read them itself).
  std::vector<Watch> Watches(bool idleTftp);
  // One of them is ready.
  void OnReady(int fd, bool readable, bool writable);
  // Clients' sends wait for their turn: the loop is to call Watches again within
  // kPendingTick, even when nothing is ready.
  bool HasPendingSends() const;

  // A second window asked for this one.
  std::function<void()> onRaise;
  // The watches changed from another thread (answers queued for a slow client);
  // called without a lock of ours held.
  std::function<void()> onWatchesChanged;

  bool Divert(SocketKind kind, std::span<uint8_t> datagram, const SourceAddress& from) override;
  // The owner's own request, unless it is the relay sending a client's.
  void NoteSend(std::span<const uint8_t> datagram, uint32_t destinationHostOrder) override;

  size_t ClientCount() const;
  // The clients served at once: kMaxRelayClients, or half of RLIMIT_NOFILE.
  size_t ClientLimit() const { return clientLimit_; }

 private:
  struct PendingSend {
    RelayKind kind = RelayKind::SendUnicast;
    uint32_t ip = 0;
    RouteTime since{};
    std::vector<uint8_t> datagram;
  };
  struct Client {
    RelayClientId id = 0;
    uint32_t pid = 0;
    std::string name;
    std::deque<std::vector<uint8_t>> queued;  // oldest first
    std::deque<PendingSend> pending;          // its sends, oldest first
    double tokens = kClientSendBurst;
    RouteTime refilled{};
  };

  void Accept();
  // Tells a connection over the limit who serves how many, and closes it.
  void Refuse(int fd, size_t clients);
  // False when the client is to go (gone, or broke the rules).
  bool ReadClient(int fd);
  bool Handle(int fd, Client& client, const RelayMessage& message);
  void Drop(int fd);
  // Sends or queues one message to a client; mutex held.
  void SendLocked(int fd, Client& client, std::vector<uint8_t> bytes);
  void FlushLocked(int fd, Client& client);
  // Sends what of the client's pending sends may go now; lock (of mutex_) is
  // released around each send.
  void ReleaseLocked(std::unique_lock<std::mutex>& lock, int fd, RouteTime now);
  void ReleaseAll();
  // Whether a unicast to ip needs one of the kMaxUnresolvedHosts.
  bool UnresolvedLocked(uint32_t ip, RouteTime now);
  bool OnLink(uint32_t ip);
  RouteTime Now() const;

  OwnerPlace place_;
  std::unique_ptr<OwnerLock> lock_;
  SocketSet& set_;
  OwnerIdentity identity_;
  Clock& clock_;
  int listener_ = -1;
  size_t clientLimit_ = kMaxRelayClients;
  RouteTime acceptPausedUntil_{};
  RelayClientId nextId_ = 1;

  mutable std::mutex mutex_;
  std::map<int, Client> clients_;
  RelayRoutes routes_;
  std::map<uint32_t, RouteTime> unresolved_;  // host -> when it was first sent to
  std::map<uint32_t, RouteTime> heard_;       // host -> when it last sent us anything
  size_t pendingSends_ = 0;
  // The PC's networks (address, mask), read again every second.
  std::vector<std::pair<uint32_t, uint32_t>> onLink_;
  std::optional<RouteTime> onLinkRead_;
};

}  // namespace quorix
