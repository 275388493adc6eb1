// The sockets of every local IPv4 address, grouped by interface, their message
// numbers and the send paths of the management protocol, TFTP and IGMP.
//
// Linux delivers broadcast and multicast only to sockets bound to 0.0.0.0, so
// besides the four sockets of each address every interface has three wildcard
// sockets (basePort, basePort + 1, basePort + 6, confined to the device). Their
// datagrams arrive under the message numbers of the interface's first address:
// basePort as its broadcast message, basePort + 1 as its reply message and
// basePort + 6 as its multicast message. Sends always leave from the address's
// own sockets.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

#include "net/event_slots.h"
#include "net/transport.h"
#include "protocol/header.h"

namespace quorix {

class CDialog;
struct Settings;

inline constexpr uint16_t kTftpLocalPort = 64517;
// Room for a discovery's answers from a site of thousands of switches on the
// PC's own network, all arriving at once (some 2 KiB of buffer each, with the
// kernel's overhead); the kernel doubles what is asked. Past rmem_max only a
// process with CAP_NET_ADMIN gets it: without, the batched drain (ReceiveBatch)
// has to keep up with a smaller buffer. Memory is taken only while datagrams wait.
inline constexpr int kReceiveBufferBytes = 8 << 20;
// Datagrams one ReceiveBatch reads by one system call.
inline constexpr size_t kReceiveBatch = 64;

using MacAddress = std::array<uint8_t, 6>;

struct AddressSockets {
  uint32_t address = 0;  // network order
  uint32_t mask = 0;     // network order
  int slot = -1;         // -1: no EventSlot was free, the address has no sockets
  int replySocket = kInvalidSocket;
  int replyMessage = 0;
  int tftpSocket = kInvalidSocket;
  int tftpMessage = 0;
  int multicastSocket = kInvalidSocket;
  int multicastMessage = 0;
  int broadcastSocket = kInvalidSocket;
  int broadcastMessage = 0;
  bool matched = false;
};

struct InterfaceSockets {
  std::string name;
  uint32_t index = 0;
  MacAddress mac{};
  bool matched = false;
  std::vector<AddressSockets> addresses;
  // 0.0.0.0 sockets bound to this device, for broadcast and multicast replies.
  int wildBroadcastSocket = kInvalidSocket;
  int wildReplySocket = kInvalidSocket;
  int wildMulticastSocket = kInvalidSocket;
  int wildSlot = -1;  // the slot whose messages they are delivered under
};

// Takes the received datagrams that belong to another process (the owner's
// clients) before the caller sees them. May be called on any receiving thread.
class ReceiveDiversion {
 public:
  virtual ~ReceiveDiversion() = default;
  // True when it took the datagram; it may rewrite the bytes it takes.
  virtual bool Divert(SocketKind kind, std::span<uint8_t> datagram, const SourceAddress& from) = 0;
  // A management request is about to leave by the set (destination in host
  // order, 0 for broadcast and multicast), told on the sending thread before it
  // goes, so its answer is known whenever it comes: what the set's user asks
  // decides which of the answers a client also asked for it sees.
  virtual void NoteSend(std::span<const uint8_t> datagram, uint32_t destinationHostOrder) {
    (void)datagram;
    (void)destinationHostOrder;
  }
};

// What one ReceiveBatch leaves for its caller: count datagrams, each zero-filled
// past its length (handlers read a whole datagram buffer, as from Receive).
struct ReceiveBatchBuffers {
  std::array<std::array<uint8_t, kDatagramSize>, kReceiveBatch> data;
  std::array<size_t, kReceiveBatch> length{};
  std::array<SourceAddress, kReceiveBatch> source{};
  size_t count = 0;
};

class SocketSet : public Transport {
 public:
  // Ports and group come from settings, read when sockets are made.
  explicit SocketSet(const Settings& settings);
  ~SocketSet() override;
  SocketSet(const SocketSet&) = delete;
  SocketSet& operator=(const SocketSet&) = delete;

  // The one lock of the set. Every operation below takes it itself; the
  // interface watcher holds it across a whole pass.
  std::unique_lock<std::recursive_mutex> Lock() const {
    return std::unique_lock<std::recursive_mutex>(mutex_);
  }

  void SetNotifyWindow(CDialog* window) override;
  CDialog* NotifyWindow() const;

  void AddInterface(const std::string& name, uint32_t index, const MacAddress& mac);
  // address and mask in network order.
  void AddAddress(uint32_t address, uint32_t mask, size_t interfacePosition);
  void ReleaseAddress(size_t interfacePosition, size_t addressPosition);
  void ReleaseInterface(size_t interfacePosition);

  // The socket whose read event the message announces: the address's own
  // socket, or the interface's wildcard socket when that one has an unread
  // event and the own one has none. kInvalidSocket when no socket owns it.
  int SocketForMessage(int message) const override;
  // Management: every address's reply, broadcast and multicast socket and the
  // interfaces' wildcard ones; TFTP: every address's TFTP socket.
  std::vector<int> ReceiveSockets(SocketKind kind) const;
  // The TFTP sockets block for reading, with a receive time-out of
  // kReceiveWaitMs: a wait on the TFTP socket the thread's last datagram came
  // by is that socket's receive alone (one system call a block); otherwise
  // the sockets are polled. A socket is never closed while a receive waits on
  // it, so a number given to another file is never read.
  std::optional<Received> ReceiveWaiting(ReceiveKinds kinds, std::span<uint8_t> buffer,
                                         int waitMs) override;
  ssize_t Receive(int socket, std::span<uint8_t> buffer, SourceAddress& source) override;
  // Up to kReceiveBatch queued datagrams of socket by one recvmmsg, each offered
  // to diversion first; what it does not take is left in batch. Returns how many
  // were received (the diverted ones too), or -1 (errno set; EAGAIN when nothing
  // is queued). A burst of thousands of answers is drained at a system call per
  // 64 rather than per datagram, before the socket's buffer overflows.
  int ReceiveBatch(int socket, ReceiveBatchBuffers& batch);
  void Rearm(int socket) override;

  int SendUnicast(uint32_t ipHostOrder, std::span<const uint8_t> datagram) override;
  int SendBroadcast(std::span<const uint8_t> datagram) override;
  int SendMulticast(std::span<const uint8_t> datagram) override;
  int SendTftp(uint32_t ipHostOrder, std::span<const uint8_t> datagram, uint16_t port,
               uint32_t deviceMaskHostOrder) override;
  int LastError() const override;
  // From a raw socket on each interface's first address; failures (no
  // CAP_NET_RAW) are ignored.
  void SendIgmpReport(std::span<const uint8_t> report) override;

  // Registers every tftpSocket for read notification to window; nullptr detaches
  // them (the window must do so before it goes away). 1, or 0 after a failure.
  int AttachTftpWindow(CDialog* window) override;
  void ForgetWindow(CDialog* window) override;
  AddressTable ReadAddressTable() const override;
  int BroadcastInterfaceCount() const override;
  // Closes every socket. The set stays empty afterwards: nothing is re-created.
  void CloseAll();
  // Some management socket is bound to its port: the set can poll.
  bool ManagementBound() const;
  // A management port another program had bound when the set tried; 0: none.
  uint16_t TakenPort() const { return takenPort_.load(); }

  // Received datagrams pass diversion first from now on, and it is told of every
  // management send; nullptr: none. The diversion must outlive every receive
  // and send that may be running.
  void SetDiversion(ReceiveDiversion* diversion) { diversion_.store(diversion); }

  // The state, for the reconciliation and for tests; hold Lock() while using it.
  std::vector<InterfaceSockets>& Interfaces() { return interfaces_; }
  const std::vector<InterfaceSockets>& Interfaces() const { return interfaces_; }
  const EventSlots& Slots() const { return slots_; }
  bool Closed() const { return closed_; }

 private:
  void OpenAddressSockets(AddressSockets& entry);
  void CloseAddressSockets(AddressSockets& entry);
  void UpdateWildcards(InterfaceSockets& iface);
  void CloseWildcards(InterfaceSockets& iface);
  SocketKind KindOf(int socket) const;
  // What diversion takes is received past, at most a burst's worth at a time.
  ssize_t ReceivePastDiverted(int socket, std::span<uint8_t> buffer, SourceAddress& source,
                              ssize_t first);
  void NoteSend(std::span<const uint8_t> datagram, uint32_t destinationHostOrder);
  int SendUnicastFrom(uint32_t ipHostOrder, std::span<const uint8_t> datagram, uint16_t port,
                      uint32_t deviceMaskHostOrder, bool tftp);

  const Settings& settings_;
  mutable std::recursive_mutex mutex_;
  // Held shared by a waiting receive outside mutex_, taken alone (under
  // mutex_) to close sockets.
  std::shared_mutex receiving_;
  std::vector<InterfaceSockets> interfaces_;
  EventSlots slots_;
  CDialog* notifyWindow_ = nullptr;
  bool closed_ = false;
  std::atomic<ReceiveDiversion*> diversion_{nullptr};
  std::atomic<uint16_t> takenPort_{0};
  // The box's text for a failed bind (errno as the bind left it); notes a port in use.
  std::string BindRefused(const char* text, uint16_t port);
};

// The receive buffer the kernel granted a socket (bytes).
int GrantedReceiveBuffer(int socket);

}  // namespace quorix
