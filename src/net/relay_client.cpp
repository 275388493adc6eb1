#include "net/relay_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace quorix {

namespace {

// Kept per thread, so LastError reports the calling thread's own failed send and not one from
// another thread.
thread_local int lastRelayError = 0;

constexpr int kClaimTries = 100;
constexpr std::chrono::milliseconds kClaimPause{30};
// For the whole claim: an owner that holds the lock and does not answer within
// it is busy elsewhere (a command at a password prompt).
constexpr std::chrono::milliseconds kClaimWait{3000};

// Rounds up, so 0.4 ms left gives 1 and a result of 0 means the deadline has really passed.
int MillisLeft(std::chrono::steady_clock::time_point until) {
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

std::unique_ptr<RelayConnection> RelayConnection::Connect(const std::string& socketPath,
                                                          RelayKind kind, const std::string& name,
                                                          std::chrono::milliseconds limit,
                                                          std::string& error, bool* refused,
                                                          int* connectError) {
  if (connectError) *connectError = 0;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof address.sun_path) {
    error = "the socket path is too long: " + socketPath;
    return nullptr;
  }
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // Never blocking: a listener whose backlog is full (an owner that stopped
  // accepting) answers EAGAIN, and the claim tries again within its wait.
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("cannot make a socket: ") + std::strerror(errno);
    return nullptr;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (connectError) *connectError = errno;
    error = errno == EAGAIN ? "the owner takes no new clients (its backlog is full)"
                            : "no owner answers at " + socketPath + ": " + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  int want = 1 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &want, sizeof want);
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &want, sizeof want);
  std::unique_ptr<RelayConnection> c(new RelayConnection(fd));
  RelayMessage hello;
  hello.kind = kind;
  hello.pid = static_cast<uint32_t>(getpid());
  hello.name = name.substr(0, kMaxOwnerName);
  // An owner that refuses closes at once, its word waiting to be read.
  const bool greeted = c->Send(hello);
  const int sendError = errno;
  const auto until = std::chrono::steady_clock::now() + limit;
  std::vector<uint8_t> bytes;
  RelayMessage welcome;
  for (;;) {
    Read r = c->Receive(bytes, welcome);
    if (r == Read::Message && welcome.kind == RelayKind::Welcome) break;
    if (r == Read::Message && welcome.kind == RelayKind::Refused) {
      error = "the owner of the switch ports (" + welcome.name + ", pid " +
              std::to_string(welcome.pid) + ") serves " + std::to_string(welcome.clients) +
              " clients already";
      if (refused) *refused = true;
      return nullptr;
    }
    if (r == Read::Ended || !greeted) {
      // Closed before any welcome: the owner does not take this peer.
      if (connectError) *connectError = ECONNRESET;
      error = greeted
                  ? "the owner closed the connection"
                  : std::string("the owner does not take messages: ") + std::strerror(sendError);
      return nullptr;
    }
    if (r == Read::Message) continue;  // nothing else comes before the welcome
    pollfd p{fd, POLLIN, 0};
    const int wait = MillisLeft(until);
    if (wait == 0 || (::poll(&p, 1, wait) < 0 && errno != EINTR)) {
      error = "the owner did not answer";
      return nullptr;
    }
  }
  c->face_ = welcome.face;
  c->name_ = welcome.name;
  c->pid_ = welcome.pid;
  return c;
}

RelayConnection::~RelayConnection() {
  close(fd_);
}

// Retries a full socket until kRelaySendWait has passed. Every false return leaves errno set,
// because Relay copies it for LastError.
bool RelayConnection::Send(const RelayMessage& message) {
  std::vector<uint8_t> bytes = EncodeRelayMessage(message);
  if (bytes.empty()) {
    errno = EMSGSIZE;
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + kRelaySendWait;
  for (;;) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process.
    if (send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return true;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd p{fd_, POLLOUT, 0};
    const int wait = MillisLeft(until);
    if (wait == 0) {
      errno = ETIMEDOUT;
      return false;
    }
    ::poll(&p, 1, wait);
  }
}

void RelayConnection::KeepAlive() {
  if (!hearing_.TakeEchoDue(std::chrono::steady_clock::now())) return;
  RelayMessage echo;
  echo.kind = RelayKind::Echo;
  echo.token = ++echoToken_;
  const std::vector<uint8_t> bytes = EncodeRelayMessage(echo);
  // No room is an owner that does not read: the echo stays unanswered.
  send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

bool RelayConnection::OwnerSilent() const {
  return hearing_.Silent(std::chrono::steady_clock::now());
}

bool RelayConnection::OwnerAnsweredSince(std::chrono::steady_clock::time_point since) const {
  return hearing_.AnsweredThroughout(since, std::chrono::steady_clock::now());
}

RelayConnection::Read RelayConnection::Receive(std::vector<uint8_t>& bytes, RelayMessage& message) {
  if (ended_) return Read::Ended;
  bytes.resize(kMaxRelayMessage + 1);
  for (;;) {
    ssize_t got = recv(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Read::Nothing;
    if (got <= 0) {
      ended_ = true;
      return Read::Ended;
    }
    bytes.resize(static_cast<size_t>(got));
    auto decoded = DecodeRelayMessage(bytes);
    // The owner is ours; a message we cannot read is skipped, not trusted.
    if (!decoded) {
      bytes.resize(kMaxRelayMessage + 1);
      continue;
    }
    message = *decoded;
    hearing_.Heard(std::chrono::steady_clock::now(),
                   message.kind == RelayKind::Echoed && message.token == echoToken_);
    return Read::Message;
  }
}

// A result of 0 means the owner's socket accepted the message, not that the datagram has gone out
// to the network.
int RelayTransport::Relay(const RelayMessage& message) {
  if (connection_.Send(message)) return 0;
  lastRelayError = errno;
  return -1;
}

int RelayTransport::SendUnicast(uint32_t ipHostOrder, std::span<const uint8_t> datagram) {
  RelayMessage m;
  m.kind = RelayKind::SendUnicast;
  m.ip = ipHostOrder;
  m.datagram = datagram;
  return Relay(m);
}

int RelayTransport::SendBroadcast(std::span<const uint8_t> datagram) {
  RelayMessage m;
  m.kind = RelayKind::SendBroadcast;
  m.datagram = datagram;
  return Relay(m);
}

int RelayTransport::SendMulticast(std::span<const uint8_t> datagram) {
  RelayMessage m;
  m.kind = RelayKind::SendMulticast;
  m.datagram = datagram;
  return Relay(m);
}

int RelayTransport::SendTftp(uint32_t ipHostOrder, std::span<const uint8_t> datagram, uint16_t port,
                             uint32_t deviceMaskHostOrder) {
  RelayMessage m;
  m.kind = RelayKind::SendTftp;
  m.ip = ipHostOrder;
  m.port = port;
  m.mask = deviceMaskHostOrder;
  m.datagram = datagram;
  return Relay(m);
}

// A successful send does not reset this, so it is meaningful only right after a send returned -1.
int RelayTransport::LastError() const {
  return lastRelayError;
}

namespace {

// True when the service settles the claim: this process is its client, or the
// service is there but does not take it (busy, refused, not in its group).
bool ClaimService(const OwnerPlaceBases& bases, RelayKind kind, const std::string& name,
                  OwnerClaim& claim) {
  std::string error;
  std::optional<OwnerPlace> place = SystemOwnerPlace(bases, error);
  if (!place) return false;
  const auto until = std::chrono::steady_clock::now() + kClaimWait;
  bool memberClosed = false;
  for (int tries = 0; tries < kClaimTries && MillisLeft(until) > 0; ++tries) {
    int connectError = 0;
    claim.owner = RelayConnection::Connect(place->socketPath, kind, name,
                                           std::chrono::milliseconds(MillisLeft(until)),
                                           claim.error, &claim.refused, &connectError);
    memberClosed = connectError == ECONNRESET;
    if (claim.owner) {
      claim.place = std::move(place);
      claim.error.clear();
      return true;
    }
    // No service, or one that ended and left its socket: the user's own place.
    if (connectError == ENOENT || connectError == ECONNREFUSED || connectError == ENOTDIR) {
      claim.error.clear();
      return false;
    }
    // The folder lets in the group alone: whether the service is this
    // namespace's shows when the ports are bound (PortTakenText).
    if (connectError == EACCES || connectError == EPERM) {
      claim.error.clear();
      return false;
    }
    // Closed before the welcome: past the folder (root's capability) but not
    // taken by the service, or, for a member, a service that stops or restarts.
    if (connectError == ECONNRESET) {
      if (!InFolderGroup(bases.systemDir)) {
        claim.notInGroup = true;
        claim.error = NotInGroupText(bases.systemDir);
        return true;
      }
    } else if (connectError != EAGAIN) {
      break;
    }
    std::this_thread::sleep_for(kClaimPause);
  }
  // A member the service closed on to the last: as when no service is there.
  if (memberClosed) {
    claim.error.clear();
    return false;
  }
  // Listening and not answering (stopped), serving all it can, or not taking us.
  claim.busy = true;
  if (!claim.refused) claim.holder = ReadLockHolder(place->lockPath);
  claim.place = std::move(place);
  return true;
}

}  // namespace

OwnerClaim ClaimEngine(RelayKind kind, const std::string& name) {
  OwnerClaim claim;
  const OwnerPlaceBases bases = OwnerPlaceBasesFromEnvironment();
  if (bases.serviceDir.empty() && ClaimService(bases, kind, name, claim)) return claim;
  claim.place = FindOwnerPlace(bases, claim.error);
  if (!claim.place) return claim;
  std::string connectError;
  const auto until = std::chrono::steady_clock::now() + kClaimWait;
  for (int tries = 0; tries < kClaimTries && MillisLeft(until) > 0; ++tries) {
    claim.lock = OwnerLock::TryTake(claim.place->lockPath, claim.error);
    if (claim.lock) return claim;
    if (!claim.error.empty()) return claim;
    claim.owner = RelayConnection::Connect(claim.place->socketPath, kind, name,
                                           std::chrono::milliseconds(MillisLeft(until)),
                                           connectError, &claim.refused);
    if (claim.owner) return claim;
    if (claim.refused) break;
    std::this_thread::sleep_for(kClaimPause);
  }
  claim.busy = true;
  claim.error = connectError;
  if (!claim.refused) claim.holder = ReadLockHolder(claim.place->lockPath);
  return claim;
}

}  // namespace quorix
