#include "net/relay_server.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "net/peer_check.h"
#include "net/process_state.h"
#include "net/socket_events.h"
#include "platform/clock.h"
#include "protocol/header.h"
#include "protocol/process_state.h"

namespace quorix {

namespace {

// Messages read from one client per wake-up, so one busy client cannot hold
// the loop.
constexpr int kMessagesPerWake = 256;
constexpr int kRelaySocketBuffer = 1 << 20;
// Room for a crowd of commands started at once; one that finds it full is told
// EAGAIN and tries again within its own wait.
constexpr int kListenBacklog = 128;

size_t ClientLimitOfProcess() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return kMaxRelayClients;
  return std::clamp<size_t>(static_cast<size_t>(limit.rlim_cur / 2), 1, kMaxRelayClients);
}

void BigBuffers(int fd) {
  int want = kRelaySocketBuffer;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &want, sizeof want);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &want, sizeof want);
}

// Set on the loop's thread while the relay sends a client's request through the
// set: the set tells its diversion of every management send, and only the
// others are the owner's own requests.
thread_local bool relaying = false;

class RelaySending {
 public:
  RelaySending() { relaying = true; }
  ~RelaySending() { relaying = false; }
  RelaySending(const RelaySending&) = delete;
  RelaySending& operator=(const RelaySending&) = delete;
};

}  // namespace

RelayServer::RelayServer(const OwnerPlace& place, std::unique_ptr<OwnerLock> lock, SocketSet& set,
                         OwnerIdentity identity, Clock& clock, std::string& error)
    : place_(place),
      lock_(std::move(lock)),
      set_(set),
      identity_(std::move(identity)),
      clock_(clock),
      clientLimit_(ClientLimitOfProcess()) {
  error.clear();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (place_.socketPath.size() >= sizeof address.sun_path) {
    error = "the socket path is too long: " + place_.socketPath;
    return;
  }
  std::memcpy(address.sun_path, place_.socketPath.c_str(), place_.socketPath.size() + 1);
  listener_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener_ < 0) {
    error = std::string("cannot make the clients' socket: ") + std::strerror(errno);
    return;
  }
  // Only the lock's holder gets here: a file left by an owner that died is stale.
  unlink(place_.socketPath.c_str());
  const mode_t previous = umask(0177);
  const bool bound = bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  umask(previous);
  // The service's socket is its group's too (its folder lets in no one else).
  const bool opened =
      bound && (!place_.shared || chown(place_.socketPath.c_str(), static_cast<uid_t>(-1),
                                        static_cast<gid_t>(place_.group)) == 0);
  if (!opened || chmod(place_.socketPath.c_str(), place_.shared ? 0660 : 0600) != 0 ||
      listen(listener_, kListenBacklog) != 0) {
    error = "cannot listen at " + place_.socketPath + ": " + std::strerror(errno);
    close(listener_);
    listener_ = -1;
    return;
  }
  set_.SetDiversion(this);
  // For a process that finds the owner not answering: whom to name.
  if (lock_) lock_->Describe(static_cast<uint32_t>(getpid()), identity_.name);
}

RelayServer::~RelayServer() {
  // The diversion ends before the clients go. lock_ is destroyed after this body, so the socket
  // file is removed while the lock is still held.
  set_.SetDiversion(nullptr);
  std::lock_guard lock(mutex_);
  for (auto& [fd, client] : clients_) close(fd);
  clients_.clear();
  if (listener_ >= 0) {
    close(listener_);
    unlink(place_.socketPath.c_str());
  }
}

RouteTime RelayServer::Now() const {
  return clock_.Now();
}

size_t RelayServer::ClientCount() const {
  std::lock_guard lock(mutex_);
  return clients_.size();
}

std::vector<RelayServer::Watch> RelayServer::Watches(bool idleTftp) {
  ReleaseAll();
  std::vector<Watch> out;
  if (listener_ >= 0 && Now() >= acceptPausedUntil_) out.push_back({listener_, false});
  bool uploads = false;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [fd, client] : clients_) out.push_back({fd, !client.queued.empty()});
    uploads = routes_.HasTftpRoutes(Now());
  }
  if (idleTftp && uploads && OwnTftpReaders().load() == 0) {
    for (int fd : set_.ReceiveSockets(SocketKind::Tftp)) {
      if (!AsyncSelect().IsRegistered(fd)) out.push_back({fd, false});
    }
  }
  return out;
}

void RelayServer::OnReady(int fd, bool readable, bool writable) {
  if (fd == listener_) {
    if (readable) Accept();
    return;
  }
  bool client = false;
  {
    std::lock_guard lock(mutex_);
    auto it = clients_.find(fd);
    if (it != clients_.end()) {
      client = true;
      // Queued answers leave before new requests are read. The lock ends with this block because
      // ReadClient and Drop take it themselves.
      if (writable) FlushLocked(fd, it->second);
    }
  }
  if (client) {
    if (readable && !ReadClient(fd)) Drop(fd);
    return;
  }
  // An owner's TFTP socket nothing else reads: what answers a client is diverted
  // on the way, the rest would have waited for an upload that is not running.
  if (!readable || AsyncSelect().IsRegistered(fd) || OwnTftpReaders().load() != 0) return;
  std::array<uint8_t, kDatagramSize> buffer;
  for (int n = 0; n < kMessagesPerWake; ++n) {
    SourceAddress from;
    if (set_.Receive(fd, buffer, from) < 0) break;
  }
}

void RelayServer::Accept() {
  for (int n = 0; n < 16; ++n) {
    int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // No descriptor free: the listener would stay readable and the loop spin.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        acceptPausedUntil_ = Now() + kAcceptPause;
      return;
    }
    if (!PeerMayConnect(fd, place_)) {
      close(fd);
      continue;
    }
    std::unique_lock lock(mutex_);
    const size_t clients = clients_.size();
    if (clients >= clientLimit_) {
      lock.unlock();
      Refuse(fd, clients);
      continue;
    }
    BigBuffers(fd);
    Client& c = clients_[fd];
    c.id = nextId_++;
  }
}

void RelayServer::Refuse(int fd, size_t clients) {
  RelayMessage refused;
  refused.kind = RelayKind::Refused;
  refused.pid = static_cast<uint32_t>(getpid());
  refused.clients = static_cast<uint16_t>(std::min<size_t>(clients, UINT16_MAX));
  refused.name = identity_.name;
  const std::vector<uint8_t> bytes = EncodeRelayMessage(refused);
  // A fresh socket has room for one message. What the client sent is read first:
  // closing on unread bytes would reset the connection and lose the message.
  send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  std::array<uint8_t, kMaxRelayMessage + 1> buffer;
  for (int n = 0; n < 4 && recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT) > 0; ++n) {
  }
  close(fd);
}

bool RelayServer::ReadClient(int fd) {
  // One byte over the limit: a longer packet is cut to 1537 bytes, which the decoder refuses,
  // instead of passing for a full-sized one.
  std::array<uint8_t, kMaxRelayMessage + 1> buffer;
  for (int n = 0; n < kMessagesPerWake; ++n) {
    ssize_t got = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (got == 0) return false;  // the client ended
    auto message = DecodeRelayMessage(std::span(buffer).first(static_cast<size_t>(got)));
    if (!message) return false;
    // Handle may release and retake this mutex, but returns with it held. The entry stays in place
    // meanwhile, as Divert only touches its queue.
    std::unique_lock lock(mutex_);
    auto it = clients_.find(fd);
    if (it == clients_.end()) return false;
    if (!Handle(fd, it->second, *message)) return false;
  }
  return true;
}

bool RelayServer::Handle(int fd, Client& client, const RelayMessage& m) {
  switch (m.kind) {
    case RelayKind::Hello:
    case RelayKind::Raise: {
      client.pid = m.pid;
      client.name = m.name;
      RelayMessage welcome;
      welcome.kind = RelayKind::Welcome;
      welcome.pid = static_cast<uint32_t>(getpid());
      welcome.face = identity_.face;
      welcome.name = identity_.name;
      SendLocked(fd, client, EncodeRelayMessage(welcome));
      if (m.kind == RelayKind::Raise && onRaise) {
        // The raise runs on the loop's thread, which is this one.
        mutex_.unlock();
        onRaise();
        mutex_.lock();
      }
      return true;
    }
    case RelayKind::SendUnicast:
    case RelayKind::SendBroadcast:
    case RelayKind::SendMulticast: {
      if (m.datagram.size() < kHeaderSize) return true;
      // Over its bound a flood is dropped, as the network would drop it.
      if (client.pending.size() >= kMaxPendingForClient) return true;
      client.pending.push_back({m.kind, m.kind == RelayKind::SendUnicast ? m.ip : 0, Now(),
                                std::vector<uint8_t>(m.datagram.begin(), m.datagram.end())});
      ++pendingSends_;
      std::unique_lock lock(mutex_, std::adopt_lock);
      ReleaseLocked(lock, fd, Now());
      lock.release();
      return true;
    }
    case RelayKind::Echo: {
      // Read in turn with the client's requests: the answer tells it they were read.
      RelayMessage echoed;
      echoed.kind = RelayKind::Echoed;
      echoed.token = m.token;
      SendLocked(fd, client, EncodeRelayMessage(echoed));
      return true;
    }
    case RelayKind::SendTftp: {
      routes_.NoteTftp(client.id, m.ip, Now());
      mutex_.unlock();
      set_.SendTftp(m.ip, m.datagram, m.port, m.mask);
      mutex_.lock();
      return true;
    }
    default:
      return false;  // an owner's message from a client
  }
}

bool RelayServer::HasPendingSends() const {
  std::lock_guard lock(mutex_);
  return pendingSends_ != 0;
}

bool RelayServer::OnLink(uint32_t ip) {
  const RouteTime now = Now();
  if (!onLinkRead_ || now - *onLinkRead_ >= std::chrono::seconds(1)) {
    onLinkRead_ = now;
    onLink_.clear();
    for (const UpgradeAddressRow& row : set_.ReadAddressTable().rows)
      onLink_.push_back({row.address, row.mask});
  }
  return std::any_of(onLink_.begin(), onLink_.end(),
                     [&](const auto& n) { return (n.first & n.second) == (ip & n.second); });
}

bool RelayServer::UnresolvedLocked(uint32_t ip, RouteTime now) {
  if (auto it = heard_.find(ip); it != heard_.end() && now - it->second < kRouteLifetime)
    return false;
  return OnLink(ip);
}

void RelayServer::ReleaseAll() {
  std::vector<int> waiting;
  {
    std::lock_guard lock(mutex_);
    if (pendingSends_ == 0) return;
    for (const auto& [fd, client] : clients_)
      if (!client.pending.empty()) waiting.push_back(fd);
  }
  std::unique_lock lock(mutex_);
  for (int fd : waiting) ReleaseLocked(lock, fd, Now());
}

void RelayServer::ReleaseLocked(std::unique_lock<std::mutex>& lock, int fd, RouteTime now) {
  std::erase_if(unresolved_, [&](const auto& e) { return now - e.second >= kUnresolvedHold; });
  for (;;) {
    // Only this thread removes clients, so the entry outlives the unlocked sends.
    auto it = clients_.find(fd);
    if (it == clients_.end()) return;
    Client& c = it->second;
    c.tokens = std::min(
        kClientSendBurst,
        c.tokens + kClientSendRate * std::chrono::duration<double>(now - c.refilled).count());
    c.refilled = now;
    while (!c.pending.empty() && now - c.pending.front().since >= kPendingLifetime) {
      c.pending.pop_front();
      --pendingSends_;
    }
    if (c.pending.empty() || c.tokens < 1) return;
    // The first send that may leave: one to an unresolved on-link host waits while
    // the cap is full, but holds back none of the (few) sends behind it.
    constexpr size_t kLookAhead = 64;
    auto pick = c.pending.begin();
    bool unresolved = false;
    for (size_t looked = 0; pick != c.pending.end() && looked < kLookAhead; ++pick, ++looked) {
      unresolved = pick->kind == RelayKind::SendUnicast && !unresolved_.contains(pick->ip) &&
                   UnresolvedLocked(pick->ip, now);
      if (!unresolved || unresolved_.size() < kMaxUnresolvedHosts) break;
    }
    if (pick == c.pending.end() || (unresolved && unresolved_.size() >= kMaxUnresolvedHosts))
      return;
    if (unresolved) unresolved_[pick->ip] = now;
    c.tokens -= 1;
    PendingSend send = std::move(*pick);
    c.pending.erase(pick);
    --pendingSends_;
    std::span<uint8_t> datagram(send.datagram);
    routes_.NoteRequest(c.id, datagram, send.ip, CurrentSetSequence(), now);
    // The set takes its own lock; ours is not needed for the send.
    lock.unlock();
    {
      RelaySending ours;
      if (send.kind == RelayKind::SendUnicast) {
        set_.SendUnicast(send.ip, datagram);
      } else if (send.kind == RelayKind::SendBroadcast) {
        set_.SendBroadcast(datagram);
      } else {
        set_.SendMulticast(datagram);
      }
    }
    lock.lock();
  }
}

void RelayServer::Drop(int fd) {
  std::lock_guard lock(mutex_);
  auto it = clients_.find(fd);
  if (it == clients_.end()) return;
  pendingSends_ -= it->second.pending.size();
  routes_.Forget(it->second.id);
  clients_.erase(it);
  close(fd);
}

bool RelayServer::Divert(SocketKind kind, std::span<uint8_t> datagram, const SourceAddress& from) {
  std::function<void()> changed;
  bool owners = true;
  {
    std::lock_guard lock(mutex_);
    if (clients_.empty() && routes_.ClientRouteCount() == 0) return false;
    const RouteTime now = Now();
    // A host that answers has its address known: it needs no slot any more.
    if (!clients_.empty()) {
      if (heard_.size() >= kMaxRoutes) heard_.clear();
      heard_[from.ipHostOrder] = now;
      if (unresolved_.erase(from.ipHostOrder) != 0 && pendingSends_ != 0)
        changed = onWatchesChanged;
    }
    RelayRecipients to;
    if (kind == SocketKind::Tftp) {
      if (auto id = routes_.ClaimTftp(from.ipHostOrder, now)) {
        to.clients.push_back(*id);
        to.owner = false;
      }
    } else {
      to = routes_.Claim(datagram, from.ipHostOrder, now);
    }
    owners = to.owner;
    RelayMessage m;
    m.kind = kind == SocketKind::Tftp ? RelayKind::Tftp : RelayKind::Management;
    m.ip = from.ipHostOrder;
    m.port = from.port;
    m.datagram = datagram;
    const std::vector<uint8_t> bytes =
        to.clients.empty() ? std::vector<uint8_t>{} : EncodeRelayMessage(m);
    // A client that left is in no list here: its answers reach no one.
    for (auto& [fd, client] : clients_) {
      if (to.clients.empty()) break;
      if (std::find(to.clients.begin(), to.clients.end(), client.id) == to.clients.end()) continue;
      const bool wasQueued = !client.queued.empty();
      SendLocked(fd, client, bytes);
      if (!wasQueued && !client.queued.empty()) changed = onWatchesChanged;
    }
  }
  if (changed) changed();
  return !owners;
}

void RelayServer::NoteSend(std::span<const uint8_t> datagram, uint32_t destinationHostOrder) {
  if (relaying) return;
  std::lock_guard lock(mutex_);
  routes_.NoteOwnerRequest(datagram, destinationHostOrder, Now());
}

void RelayServer::SendLocked(int fd, Client& client, std::vector<uint8_t> bytes) {
  if (bytes.empty()) return;
  // With older messages waiting, a direct send would overtake them, so the new one joins the end
  // of the queue.
  if (client.queued.empty()) {
    ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) return;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return;  // its end shows on its next read
  }
  if (client.queued.size() < kMaxQueuedForClient) client.queued.push_back(std::move(bytes));
}

void RelayServer::FlushLocked(int fd, Client& client) {
  // Counts the messages dealt with, sent or failed; only a full socket stops the loop. With five
  // queued and the third blocked, done is 2 and three remain.
  size_t done = 0;
  for (; done < client.queued.size(); ++done) {
    const auto& bytes = client.queued[done];
    if (send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    }
  }
  client.queued.erase(client.queued.begin(), client.queued.begin() + static_cast<ptrdiff_t>(done));
}

}  // namespace quorix
