#include "net/socket_set.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "net/owner_place.h"
#include "net/port_holder.h"
#include "net/socket_events.h"
#include "platform/box_queue.h"
#include "platform/wnd.h"
#include "protocol/mgmt.h"
#include "settings/settings.h"

namespace quorix {

namespace {

// Kept per thread, so a failed send on one thread does not change what LastError tells another.
thread_local int lastSendError = 0;

// Socket creation failures are reported from the watcher thread; boxes belong
// to the GUI thread, and one that comes while another is open waits its turn.
void PostErrorBox(CWnd* owner, const std::string& message) {
  PostToGui([owner, message] { ShowBoxInTurn(owner, message, "Error"); });
}

// The box's own text, and who holds the port when another program does (so a
// user sees why, not only that it failed).
std::string BindErrorText(const char* text, int error, uint16_t port) {
  std::string message = text;
  if (error != EADDRINUSE) return message;
  const std::optional<PortHolder> found = FindPortHolder(port);
  // The service's ports: what to do about it, not that a socket failed.
  if (auto service =
          ServiceHolderText(found, geteuid(), OwnerPlaceBasesFromEnvironment().systemDir)) {
    (*service)[0] = 'T';
    return *service + ".";
  }
  std::string holder = PortHolderText(found, geteuid());
  holder[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(holder[0])));
  return message + "\n" + holder + ".";
}

int NewUdpSocket() {
  return socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// A TFTP socket: reads that wait do so for at most kReceiveWaitMs, so an upload
// waits for the next acknowledgement in its receive alone. Where the time-out
// cannot be set, the socket stays non-blocking and such a read returns at once.
int NewTftpSocket() {
  const int fd = NewUdpSocket();
  if (fd < 0) return fd;
  // The wait goes in as microseconds alone, so kReceiveWaitMs must stay below 1000: the kernel
  // refuses a tv_usec of a full second or more, and the socket would then stay non-blocking.
  timeval wait{0, static_cast<suseconds_t>(kReceiveWaitMs) * 1000};
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) == 0) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  return fd;
}

// The result of setsockopt is dropped: a refused flag shows only in a later bind or send that
// needed it.
void SetFlag(int fd, int level, int option) {
  int one = 1;
  setsockopt(fd, level, option, &one, sizeof one);
}

// The program's own management sockets share a port (an address socket and its
// interface's wildcard socket). SO_REUSEPORT lets only sockets of the same user
// join; with SO_REUSEADDR any local user could bind the port and take replies.
// Another process of the user's never binds them: only the owner (owner_lock.h)
// does. The TFTP sockets share their port with nothing.
void SharePortWithOwnSockets(int fd) {
  // Has to come before bind, and on every socket that shares the port: the kernel admits a second
  // socket only when both carry the flag.
  SetFlag(fd, SOL_SOCKET, SO_REUSEPORT);
}

void SetReceiveBuffer(int fd) {
  int want = kReceiveBufferBytes;
  // The kernel caps this request at rmem_max without an error, so the size has to be read back.
  // For the 1048576 bytes asked, a full grant reads as 2097152; with an rmem_max of 212992 it
  // reads as 425984, and the forced request follows.
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &want, sizeof want);
  // Past rmem_max only a privileged process gets what it asks for.
  if (GrantedReceiveBuffer(fd) < 2 * want) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &want, sizeof want);
  }
}

bool BindTo(int fd, uint32_t addressNetOrder, uint16_t port) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = addressNetOrder;
  local.sin_port = htons(port);
  return bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
}

// Gives 0 for a group that does not parse. Joining 0 fails, so a multicast socket opened with such
// a setting is never registered for reading. The text is parsed anew at each send, while an open
// socket keeps the group it joined.
uint32_t GroupNetOrder(const Settings& settings) {
  in_addr group{};
  if (inet_pton(AF_INET, settings.multicastGroup.c_str(), &group) != 1) return 0;
  return group.s_addr;
}

void CloseSocket(int& fd) {
  if (fd == kInvalidSocket) return;
  // Unregister comes before close, because the kernel may hand the same number to the next file
  // opened and a leftover registration would then refer to that one. Setting fd to kInvalidSocket
  // afterwards makes a second close do nothing.
  AsyncSelect().Unregister(fd);
  close(fd);
  fd = kInvalidSocket;
}

// A management datagram as it leaves by one interface: the caller's bytes with
// that interface's MAC as the sender's.
class StampedCopy {
 public:
  // Datagrams up to kDatagramSize are copied into the object itself and only longer ones need the
  // heap. The caller's bytes stay untouched, so one datagram can be stamped afresh for each
  // interface.
  StampedCopy(std::span<const uint8_t> datagram, const MacAddress& mac) {
    std::span<uint8_t> out;
    if (datagram.size() <= fixed_.size()) {
      out = std::span(fixed_).first(datagram.size());
    } else {
      large_.resize(datagram.size());
      out = large_;
    }
    std::copy(datagram.begin(), datagram.end(), out.begin());
    WriteSenderMac(out, mac);
    bytes_ = out;
  }
  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  std::array<uint8_t, kDatagramSize> fixed_;
  std::vector<uint8_t> large_;
  // Points into this object's own fixed_ or large_, so a copied StampedCopy would still view the
  // original's bytes, and bytes() must not outlive the object. The senders use it as a temporary
  // inside the SendFrom call, which lives until that call returns.
  std::span<const uint8_t> bytes_;
};

// 0 on success or would-block; -1 with the thread's error noted otherwise.
int SendFrom(int fd, std::span<const uint8_t> datagram, uint32_t toNetOrder, uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = toNetOrder;
  to.sin_port = htons(port);
  // MSG_DONTWAIT is needed for the TFTP sockets, which are normally in blocking mode; their
  // time-out covers receives only.
  ssize_t n = sendto(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                     reinterpret_cast<sockaddr*>(&to), sizeof to);
  // A full send queue counts as success although the datagram is dropped, as UDP may lose it
  // anyway; lastSendError is then left as it was.
  if (n >= 0 || errno == EWOULDBLOCK || errno == EAGAIN) return 0;
  lastSendError = errno;
  return -1;
}

// Goes by the slot alone: an address with a slot can still have a socket that failed to open or
// bind. The pointer leads into iface.addresses and is void once an address is added or erased.
const AddressSockets* FirstWithSockets(const InterfaceSockets& iface) {
  for (const AddressSockets& a : iface.addresses) {
    if (a.slot >= 0) return &a;
  }
  return nullptr;
}

}  // namespace

// Returns the kernel's doubled figure, or 0 when it cannot be read, which makes SetReceiveBuffer
// go on to the forced request.
int GrantedReceiveBuffer(int socket) {
  int granted = 0;
  socklen_t length = sizeof granted;
  if (getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0) return 0;
  return granted;
}

// Only a reference is kept, so settings must outlive the set.
SocketSet::SocketSet(const Settings& settings) : settings_(settings) {}

SocketSet::~SocketSet() {
  CloseAll();
}

// Sockets register with the window set at the time they are opened, and those already registered
// keep theirs. The window therefore has to be set before addresses are added.
void SocketSet::SetNotifyWindow(CDialog* window) {
  auto lock = Lock();
  notifyWindow_ = window;
}

CDialog* SocketSet::NotifyWindow() const {
  auto lock = Lock();
  return notifyWindow_;
}

// The new interface has no sockets yet; AddAddress opens them. Growing the vector can move its
// elements, so no reference to an interface may be kept across this call.
void SocketSet::AddInterface(const std::string& name, uint32_t index, const MacAddress& mac) {
  auto lock = Lock();
  if (closed_) return;
  InterfaceSockets iface;
  iface.name = name;
  iface.index = index;
  iface.mac = mac;
  interfaces_.push_back(std::move(iface));
}

void SocketSet::AddAddress(uint32_t address, uint32_t mask, size_t interfacePosition) {
  auto lock = Lock();
  if (closed_ || interfacePosition >= interfaces_.size()) return;
  AddressSockets entry;
  entry.address = address;
  entry.mask = mask;
  // The slot fixes the address's block of message numbers, so it has to be taken before the
  // sockets are opened and registered.
  if (auto slot = slots_.Allocate()) {
    entry.slot = *slot;
    OpenAddressSockets(entry);
  } else {
    // The address stays listed without sockets, so later passes leave it be.
    PostErrorBox(notifyWindow_, "Please define enough Event ID.");
  }
  InterfaceSockets& iface = interfaces_[interfacePosition];
  // The entry must be in the list before UpdateWildcards runs, since that looks there for the
  // interface's first address with a slot.
  iface.addresses.push_back(entry);
  UpdateWildcards(iface);
}

void SocketSet::OpenAddressSockets(AddressSockets& entry) {
  const int base = SlotBase(entry.slot);
  entry.broadcastMessage = base + kBroadcastEvent;
  entry.multicastMessage = base + kMulticastEvent;
  entry.replyMessage = base + kReplyEvent;
  entry.tftpMessage = base + kTftpEvent;
  const uint16_t basePort = settings_.basePort;
  CWnd* active = notifyWindow_;

  entry.replySocket = NewUdpSocket();
  if (entry.replySocket < 0) {
    PostErrorBox(active, "Create socket error.");
  } else {
    SharePortWithOwnSockets(entry.replySocket);
    SetReceiveBuffer(entry.replySocket);
    if (!BindTo(entry.replySocket, entry.address, static_cast<uint16_t>(basePort + 1))) {
      PostErrorBox(active, BindRefused("Bind socket error", static_cast<uint16_t>(basePort + 1)));
    } else {
      AsyncSelect().Register(entry.replySocket, notifyWindow_, entry.replyMessage);
    }
  }

  entry.tftpSocket = NewTftpSocket();
  if (entry.tftpSocket < 0) {
    PostErrorBox(active, "Create tftp socket error.");
  } else {
    SetFlag(entry.tftpSocket, SOL_SOCKET, SO_BROADCAST);
    if (!BindTo(entry.tftpSocket, entry.address, kTftpLocalPort)) {
      PostErrorBox(nullptr, "Bind tftps socket error");
    }
  }

  entry.broadcastSocket = NewUdpSocket();
  if (entry.broadcastSocket < 0) {
    PostErrorBox(active, "Create socket error.");
  } else {
    SetFlag(entry.broadcastSocket, SOL_SOCKET, SO_BROADCAST);
    SharePortWithOwnSockets(entry.broadcastSocket);
    SetReceiveBuffer(entry.broadcastSocket);
    if (!BindTo(entry.broadcastSocket, entry.address, basePort)) {
      PostErrorBox(active, BindRefused("Bind socket error", basePort));
    } else {
      AsyncSelect().Register(entry.broadcastSocket, notifyWindow_, entry.broadcastMessage);
    }
  }

  entry.multicastSocket = NewUdpSocket();
  if (entry.multicastSocket < 0) {
    PostErrorBox(active, "Creat Socket error");
    return;
  }
  SharePortWithOwnSockets(entry.multicastSocket);
  SetReceiveBuffer(entry.multicastSocket);
  // Group sends leave through this address's interface.
  in_addr out{};
  out.s_addr = entry.address;
  setsockopt(entry.multicastSocket, IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out);
  if (!BindTo(entry.multicastSocket, entry.address, static_cast<uint16_t>(basePort + 6))) {
    PostErrorBox(nullptr, BindRefused("Bind  socket error", static_cast<uint16_t>(basePort + 6)));
    return;
  }
  int zero = 0;
  setsockopt(entry.multicastSocket, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof zero);
  ip_mreq join{};
  join.imr_multiaddr.s_addr = GroupNetOrder(settings_);
  join.imr_interface.s_addr = entry.address;
  if (setsockopt(entry.multicastSocket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0) {
    return;
  }
  if (!AsyncSelect().Register(entry.multicastSocket, notifyWindow_, entry.multicastMessage)) {
    PostErrorBox(nullptr, "Multicast WSAAsyncSelect Error!");
  }
}

void SocketSet::CloseAddressSockets(AddressSockets& entry) {
  // Waits until each ReceiveWaiting under way has finished. The caller holds mutex_, so no new one
  // can collect these sockets in the meantime.
  std::unique_lock closing(receiving_);
  CloseSocket(entry.replySocket);
  CloseSocket(entry.tftpSocket);
  CloseSocket(entry.multicastSocket);
  CloseSocket(entry.broadcastSocket);
}

void SocketSet::UpdateWildcards(InterfaceSockets& iface) {
  const AddressSockets* first = FirstWithSockets(iface);
  if (!first) {
    CloseWildcards(iface);
    return;
  }
  if (iface.wildSlot == first->slot) return;
  if (iface.wildSlot < 0) {
    const uint16_t basePort = settings_.basePort;
    const uint16_t ports[3] = {basePort, static_cast<uint16_t>(basePort + 1),
                               static_cast<uint16_t>(basePort + 6)};
    int* sockets[3] = {&iface.wildBroadcastSocket, &iface.wildReplySocket,
                       &iface.wildMulticastSocket};
    for (int i = 0; i < 3; ++i) {
      int fd = NewUdpSocket();
      if (fd < 0) continue;
      SharePortWithOwnSockets(fd);
      SetReceiveBuffer(fd);
      int zero = 0;
      setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof zero);
      bool ok = setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, iface.name.c_str(),
                           static_cast<socklen_t>(iface.name.size())) == 0 &&
                BindTo(fd, htonl(INADDR_ANY), ports[i]);
      if (!ok && errno == EADDRINUSE) takenPort_ = ports[i];
      if (ok && i == 2) {
        ip_mreqn join{};
        join.imr_multiaddr.s_addr = GroupNetOrder(settings_);
        join.imr_ifindex = static_cast<int>(iface.index);
        ok = setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) == 0;
      }
      if (!ok) {
        close(fd);
        continue;
      }
      *sockets[i] = fd;
    }
  }
  iface.wildSlot = first->slot;
  AsyncSelect().Register(iface.wildBroadcastSocket, notifyWindow_, first->broadcastMessage);
  AsyncSelect().Register(iface.wildReplySocket, notifyWindow_, first->replyMessage);
  AsyncSelect().Register(iface.wildMulticastSocket, notifyWindow_, first->multicastMessage);
}

void SocketSet::CloseWildcards(InterfaceSockets& iface) {
  std::unique_lock closing(receiving_);
  CloseSocket(iface.wildBroadcastSocket);
  CloseSocket(iface.wildReplySocket);
  CloseSocket(iface.wildMulticastSocket);
  iface.wildSlot = -1;
}

// Positions of later addresses drop by one. The sockets close and the slot is freed before the
// erase, since entry refers into the vector; UpdateWildcards comes after it, so that it no longer
// finds the released address. All of this happens under one lock, so nobody can take the freed
// slot in between.
void SocketSet::ReleaseAddress(size_t interfacePosition, size_t addressPosition) {
  auto lock = Lock();
  if (interfacePosition >= interfaces_.size()) return;
  InterfaceSockets& iface = interfaces_[interfacePosition];
  if (addressPosition >= iface.addresses.size()) return;
  AddressSockets& entry = iface.addresses[addressPosition];
  CloseAddressSockets(entry);
  slots_.Free(entry.slot);
  iface.addresses.erase(iface.addresses.begin() + static_cast<ptrdiff_t>(addressPosition));
  UpdateWildcards(iface);
}

// ReleaseAddress takes the lock again on this thread, which works because mutex_ is recursive. It
// does not touch interfaces_, so iface stays valid through the loop.
void SocketSet::ReleaseInterface(size_t interfacePosition) {
  auto lock = Lock();
  if (interfacePosition >= interfaces_.size()) return;
  InterfaceSockets& iface = interfaces_[interfacePosition];
  while (!iface.addresses.empty()) ReleaseAddress(interfacePosition, 0);
  CloseWildcards(iface);
  interfaces_.erase(interfaces_.begin() + static_cast<ptrdiff_t>(interfacePosition));
}

int SocketSet::SocketForMessage(int message) const {
  auto lock = Lock();
  if (!IsEventMessage(message)) return kInvalidSocket;
  for (const InterfaceSockets& iface : interfaces_) {
    for (const AddressSockets& a : iface.addresses) {
      if (a.slot < 0) continue;
      int offset = message - SlotBase(a.slot);
      // Relies on kTftpEvent being the highest offset of a slot: a message outside this slot's
      // block is left for the other addresses.
      if (offset < 0 || offset > kTftpEvent) continue;
      int own = offset == kBroadcastEvent   ? a.broadcastSocket
                : offset == kMulticastEvent ? a.multicastSocket
                : offset == kReplyEvent     ? a.replySocket
                                            : a.tftpSocket;
      if (iface.wildSlot != a.slot || offset == kTftpEvent) return own;
      int wild = offset == kBroadcastEvent   ? iface.wildBroadcastSocket
                 : offset == kMulticastEvent ? iface.wildMulticastSocket
                                             : iface.wildReplySocket;
      // Two sockets share one message number, so the pending state tells them apart, and the own
      // socket goes first. If both are announced, the same message comes twice: the first leads to
      // the own socket, whose receive clears its pending state, and the second then finds the
      // wildcard one, unless new data reached the own socket meanwhile.
      if (wild != kInvalidSocket && !AsyncSelect().IsPending(own) &&
          AsyncSelect().IsPending(wild)) {
        return wild;
      }
      return own;
    }
  }
  return kInvalidSocket;
}

int SocketSet::SendUnicastFrom(uint32_t ipHostOrder, std::span<const uint8_t> datagram,
                               uint16_t port, uint32_t deviceMaskHostOrder, bool tftp) {
  const uint32_t destination = htonl(ipHostOrder);
  // Only TFTP takes the device's mask into account. A device mask of 24 bits against an own one of
  // 16 gives the 24-bit mask; with equal lengths the address's own mask is kept.
  auto maskFor = [&](const AddressSockets& a) {
    if (!tftp) return a.mask;
    // The longer of the two masks.
    uint32_t own = ntohl(a.mask);
    return std::popcount(deviceMaskHostOrder) > std::popcount(own) ? htonl(deviceMaskHostOrder)
                                                                   : a.mask;
  };
  // From every address whose subnet holds the destination; when none does, from
  // every address.
  bool sent = false;
  // With one address on the destination's subnet and one elsewhere, the first pass sends a single
  // copy and the second is skipped. With neither on the subnet, the second pass sends two.
  for (bool inSubnetOnly : {true, false}) {
    for (const InterfaceSockets& iface : interfaces_) {
      for (const AddressSockets& a : iface.addresses) {
        if (a.slot < 0) continue;
        const uint32_t mask = maskFor(a);
        // Both sides are in network order, so masking and comparing need no conversion.
        if (inSubnetOnly && (a.address & mask) != (destination & mask)) continue;
        sent = true;
        int result = tftp ? SendFrom(a.tftpSocket, datagram, destination, port)
                          : SendFrom(a.replySocket, StampedCopy(datagram, iface.mac).bytes(),
                                     destination, port);
        // The first real failure ends the whole send, and later addresses are not tried. If no
        // address has sockets, the result is 0 with nothing sent.
        if (result != 0) return -1;
      }
    }
    if (sent) break;
  }
  return 0;
}

void SocketSet::NoteSend(std::span<const uint8_t> datagram, uint32_t destinationHostOrder) {
  // Before the send goes: its answer may be received at once on another thread.
  if (ReceiveDiversion* diversion = diversion_.load()) {
    diversion->NoteSend(datagram, destinationHostOrder);
  }
}

int SocketSet::SendUnicast(uint32_t ipHostOrder, std::span<const uint8_t> datagram) {
  NoteSend(datagram, ipHostOrder);
  auto lock = Lock();
  return SendUnicastFrom(ipHostOrder, datagram, settings_.DevicePort(), 0, false);
}

int SocketSet::SendTftp(uint32_t ipHostOrder, std::span<const uint8_t> datagram, uint16_t port,
                        uint32_t deviceMaskHostOrder) {
  auto lock = Lock();
  return SendUnicastFrom(ipHostOrder, datagram, port, deviceMaskHostOrder, true);
}

int SocketSet::SendBroadcast(std::span<const uint8_t> datagram) {
  NoteSend(datagram, 0);
  auto lock = Lock();
  for (const InterfaceSockets& iface : interfaces_) {
    const AddressSockets* first = FirstWithSockets(iface);
    if (!first) continue;
    if (SendFrom(first->broadcastSocket, StampedCopy(datagram, iface.mac).bytes(),
                 htonl(INADDR_BROADCAST), settings_.DevicePort()) != 0) {
      return -1;
    }
  }
  return 0;
}

int SocketSet::SendMulticast(std::span<const uint8_t> datagram) {
  NoteSend(datagram, 0);
  auto lock = Lock();
  const uint32_t group = GroupNetOrder(settings_);
  for (const InterfaceSockets& iface : interfaces_) {
    const AddressSockets* first = FirstWithSockets(iface);
    if (!first) continue;
    if (SendFrom(first->multicastSocket, StampedCopy(datagram, iface.mac).bytes(), group,
                 settings_.DevicePort()) != 0) {
      return -1;
    }
  }
  return 0;
}

// A successful send does not clear the value, so it has meaning only right after a send on the
// same thread returned -1.
int SocketSet::LastError() const {
  return lastSendError;
}

void SocketSet::SendIgmpReport(std::span<const uint8_t> report) {
  auto lock = Lock();
  const uint32_t group = GroupNetOrder(settings_);
  for (const InterfaceSockets& iface : interfaces_) {
    if (iface.addresses.empty()) continue;
    // Takes the first address even if it has no slot, because the raw socket is made for this call
    // alone.
    const uint32_t address = iface.addresses.front().address;
    int fd = socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_IGMP);
    if (fd < 0) continue;  // needs CAP_NET_RAW
    SetFlag(fd, SOL_SOCKET, SO_REUSEADDR);
    // Raw sockets have no ports, so the bind serves to set the source address. The kernel writes
    // the IP header; report holds only what follows it.
    if (BindTo(fd, address, static_cast<uint16_t>(settings_.basePort + 7))) {
      in_addr out{};
      out.s_addr = address;
      setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_addr.s_addr = group;
      sendto(fd, report.data(), report.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
             sizeof to);
    }
    close(fd);
  }
}

// Stops at the first socket that cannot be registered; those before it stay registered with
// window. Detaching cannot fail and gives 1.
int SocketSet::AttachTftpWindow(CDialog* window) {
  auto lock = Lock();
  for (const InterfaceSockets& iface : interfaces_) {
    for (const AddressSockets& a : iface.addresses) {
      if (a.tftpSocket == kInvalidSocket) continue;
      if (!window) {
        AsyncSelect().Unregister(a.tftpSocket);
      } else if (!AsyncSelect().Register(a.tftpSocket, window, a.tftpMessage)) {
        PostErrorBox(nullptr, "tftp WSAAsyncSelect Error!");
        return 0;
      }
    }
  }
  return 1;
}

// Drops registrations only; notifyWindow_ keeps its value until SetNotifyWindow changes it.
void SocketSet::ForgetWindow(CDialog* window) {
  AsyncSelect().ForgetWindow(window);
}

std::string SocketSet::BindRefused(const char* text, uint16_t port) {
  const int error = errno;
  if (error == EADDRINUSE) takenPort_ = port;
  return BindErrorText(text, error, port);
}

bool SocketSet::ManagementBound() const {
  for (int fd : ReceiveSockets(SocketKind::Management)) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0 && local.sin_port != 0)
      return true;
  }
  return false;
}

// The list is a snapshot: once the lock is released, a socket in it may be closed.
std::vector<int> SocketSet::ReceiveSockets(SocketKind kind) const {
  auto lock = Lock();
  std::vector<int> out;
  auto add = [&out](int fd) {
    if (fd != kInvalidSocket) out.push_back(fd);
  };
  for (const InterfaceSockets& iface : interfaces_) {
    for (const AddressSockets& a : iface.addresses) {
      if (kind == SocketKind::Tftp) {
        add(a.tftpSocket);
      } else {
        add(a.replySocket);
        add(a.broadcastSocket);
        add(a.multicastSocket);
      }
    }
    if (kind == SocketKind::Management) {
      add(iface.wildBroadcastSocket);
      add(iface.wildReplySocket);
      add(iface.wildMulticastSocket);
    }
  }
  return out;
}

// A socket that is not found among the TFTP ones counts as Management, including one that no
// longer belongs to the set.
SocketKind SocketSet::KindOf(int socket) const {
  {
    auto lock = Lock();
    for (const InterfaceSockets& iface : interfaces_) {
      for (const AddressSockets& a : iface.addresses) {
        if (a.tftpSocket == socket) return SocketKind::Tftp;
      }
    }
  }
  return SocketKind::Management;
}

// Receives again for as long as the diversion takes what came. With three datagrams queued and the
// first two taken, the caller gets the third; if all three are taken, it gets the -1 and errno of
// the empty queue. A length of 0 is a valid datagram and does not end the loop.
ssize_t SocketSet::ReceivePastDiverted(int socket, std::span<uint8_t> buffer, SourceAddress& source,
                                       ssize_t first) {
  // Loaded once, so the whole run uses the same diversion even if SetDiversion is called
  // meanwhile.
  ReceiveDiversion* diversion = diversion_.load();
  if (diversion == nullptr || first < 0) return first;
  const SocketKind kind = KindOf(socket);
  ssize_t n = first;
  for (int taken = 0; taken < 1024; ++taken) {
    if (!diversion->Divert(kind, buffer.first(static_cast<size_t>(n)), source)) return n;
    n = ReceiveFrom(socket, buffer, source);
    if (n < 0) return n;
  }
  // The rest waits for the next read; the socket is armed again.
  errno = EAGAIN;
  return -1;
}

int SocketSet::ReceiveBatch(int socket, ReceiveBatchBuffers& batch) {
  std::array<mmsghdr, kReceiveBatch> headers{};
  std::array<iovec, kReceiveBatch> vectors{};
  std::array<sockaddr_in, kReceiveBatch> from{};
  for (size_t i = 0; i < kReceiveBatch; ++i) {
    vectors[i] = {batch.data[i].data(), batch.data[i].size()};
    headers[i].msg_hdr.msg_iov = &vectors[i];
    headers[i].msg_hdr.msg_iovlen = 1;
    headers[i].msg_hdr.msg_name = &from[i];
    headers[i].msg_hdr.msg_namelen = sizeof from[i];
  }
  batch.count = 0;
  const int got = recvmmsg(socket, headers.data(), kReceiveBatch, MSG_DONTWAIT, nullptr);
  const int saved = errno;
  AsyncSelect().Rearm(socket);
  if (got < 0) {
    errno = saved;
    return -1;
  }
  ReceiveDiversion* diversion = diversion_.load();
  const SocketKind kind = diversion != nullptr ? KindOf(socket) : SocketKind::Management;
  for (size_t i = 0; i < static_cast<size_t>(got); ++i) {
    // A longer datagram was cut at the buffer's end (MSG_TRUNC), as by Receive.
    const size_t length = std::min<size_t>(headers[i].msg_len, kDatagramSize);
    std::array<uint8_t, kDatagramSize>& data = batch.data[i];
    std::fill(data.begin() + static_cast<ptrdiff_t>(length), data.end(), uint8_t{0});
    const SourceAddress source{ntohl(from[i].sin_addr.s_addr), ntohs(from[i].sin_port)};
    if (diversion != nullptr && diversion->Divert(kind, std::span(data).first(length), source))
      continue;
    if (batch.count != i) batch.data[batch.count] = data;
    batch.length[batch.count] = length;
    batch.source[batch.count] = source;
    ++batch.count;
  }
  return got;
}

ssize_t SocketSet::Receive(int socket, std::span<uint8_t> buffer, SourceAddress& source) {
  return ReceivePastDiverted(socket, buffer, source, ReceiveFrom(socket, buffer, source));
}

// Collects the sockets under mutex_, then works without it, so senders are not held up by a wait.
// The socket that served this thread last is tried first and the rest are polled after it. At most
// one datagram is returned and others stay queued. A result of nothing can come before waitMs is
// over, so the caller has to keep its own deadline.
std::optional<Received> SocketSet::ReceiveWaiting(ReceiveKinds kinds, std::span<uint8_t> buffer,
                                                  int waitMs) {
  // The socket this thread's last datagram came by: a burst is read from it
  // before anything else is looked at.
  thread_local int last = kInvalidSocket;
  // Kept per thread to reuse their memory; entry i of fds and of kindOf belong together. A
  // diversion must not call ReceiveWaiting on the same thread, as that would overwrite the lists
  // in use.
  thread_local std::vector<pollfd> fds;
  // The kind is noted here because KindOf would need mutex_ later. A closing thread holds mutex_
  // while it waits for receiving_, so taking mutex_ with receiving_ held would block both for
  // good. A diversion called from here is bound by the same rule.
  thread_local std::vector<SocketKind> kindOf;
  // Declared outside the block so that it outlives the hold on mutex_, but locked inside it.
  std::shared_lock reading(receiving_, std::defer_lock);
  {
    auto lock = Lock();
    fds.clear();
    kindOf.clear();
    auto add = [](int fd, SocketKind kind) {
      if (fd == kInvalidSocket) return;
      fds.push_back(pollfd{fd, POLLIN, 0});
      kindOf.push_back(kind);
    };
    const bool management = kinds != ReceiveKinds::Tftp;
    const bool tftp = kinds != ReceiveKinds::Management;
    for (const InterfaceSockets& iface : interfaces_) {
      for (const AddressSockets& a : iface.addresses) {
        if (tftp) add(a.tftpSocket, SocketKind::Tftp);
        if (!management) continue;
        add(a.replySocket, SocketKind::Management);
        add(a.broadcastSocket, SocketKind::Management);
        add(a.multicastSocket, SocketKind::Management);
      }
      if (!management) continue;
      add(iface.wildBroadcastSocket, SocketKind::Management);
      add(iface.wildReplySocket, SocketKind::Management);
      add(iface.wildMulticastSocket, SocketKind::Management);
    }
    // Taken before mutex_ is let go: no socket of the list closes until the
    // receive is over.
    reading.lock();
  }
  ReceiveDiversion* diversion = diversion_.load();
  // What the diversion takes is received past, at most a burst's worth.
  auto take = [&](size_t i, int flags) -> std::optional<Received> {
    for (int taken = 0; taken < 1024; ++taken) {
      Received got;
      const ssize_t n = ReceiveWithSource(fds[i].fd, buffer, got.source, flags);
      if (n < 0) return std::nullopt;
      // Also set for datagrams the diversion takes, as the burst they belong to comes by this
      // socket.
      last = fds[i].fd;
      got.length = std::min(static_cast<size_t>(n), buffer.size());
      got.kind = kindOf[i];
      if (diversion == nullptr ||
          !diversion->Divert(got.kind, buffer.first(got.length), got.source))
        return got;
      // Only the first receive may block; after a datagram was taken, the others are read only if
      // already queued.
      flags = MSG_DONTWAIT;
    }
    return std::nullopt;
  };
  bool waited = false;
  for (size_t i = 0; i < fds.size(); ++i) {
    // last may name a socket closed since. It is only compared with the current list, so a stale
    // number is never read from.
    if (fds[i].fd != last) continue;
    // Only a TFTP socket waits in its receive; and only when nothing else is read.
    const bool wait = kinds == ReceiveKinds::Tftp && waitMs >= kReceiveWaitMs;
    if (auto got = take(i, wait ? 0 : MSG_DONTWAIT)) return got;
    waited = wait;
    break;
  }
  if (fds.empty()) {
    // Released before sleeping, so a thread that closes sockets is not held up. The sleep keeps a
    // caller's loop from spinning while there are no sockets.
    reading.unlock();
    if (waitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    return std::nullopt;
  }
  // After a blocking receive that brought nothing, the other sockets are only looked at, not
  // waited for again. An error or interruption of poll ends in an empty result, like a time-out.
  const int n = ::poll(fds.data(), fds.size(), waited ? 0 : waitMs);
  for (size_t i = 0; n > 0 && i < fds.size(); ++i) {
    if ((fds[i].revents & POLLERR) != 0) {
      // A pending error (an ICMP message) is read and cleared, not waited on.
      int error = 0;
      socklen_t length = sizeof error;
      getsockopt(fds[i].fd, SOL_SOCKET, SO_ERROR, &error, &length);
    }
    if ((fds[i].revents & POLLIN) == 0) continue;
    // Nothing may come in spite of POLLIN, when another thread was faster or the diversion took it
    // all; the next ready socket is then tried.
    if (auto got = take(i, MSG_DONTWAIT)) return got;
  }
  return std::nullopt;
}

void SocketSet::Rearm(int socket) {
  AsyncSelect().Rearm(socket);
}

// Counts the interfaces SendBroadcast sends from, which is the number of copies a full broadcast
// makes.
int SocketSet::BroadcastInterfaceCount() const {
  auto lock = Lock();
  int n = 0;
  for (const InterfaceSockets& iface : interfaces_) n += FirstWithSockets(iface) != nullptr;
  return n;
}

AddressTable SocketSet::ReadAddressTable() const {
  return ReadMachineAddressTable();
}

// Releases from the end, so no interface has to be moved. The lock is held until closed_ is set,
// so no AddInterface can slip in between; a second call finds nothing to do.
void SocketSet::CloseAll() {
  auto lock = Lock();
  while (!interfaces_.empty()) ReleaseInterface(interfaces_.size() - 1);
  closed_ = true;
}

}  // namespace quorix
