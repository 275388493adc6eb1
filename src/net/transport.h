// The network layer as one interface, in the three parts its users need: the
// sends (every face), a receive that waits (the upload's thread) and the read
// notifications a window's loop is driven by. The socket set is the real one;
// a client of the owner of the ports implements the sends (what answers it
// comes by its connection) and has no notifications. Tests install a recorder. Every send returns
// 0, or -1 on a failure; LastError() then holds the socket layer's error code.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>

#include "net/local_address_table.h"
#include "net/process_state.h"
#include "net/source_address.h"

namespace quorix {

class CDialog;

enum class SocketKind { Management, Tftp };
// The sockets a waiting receive reads.
enum class ReceiveKinds { Management, Tftp, Both };

// The longest a waiting receive sits on the TFTP socket the last datagram came
// by before it looks at the others.
inline constexpr int kReceiveWaitMs = 20;

// One datagram taken by a waiting receive.
struct Received {
  size_t length = 0;  // bytes placed in the caller's buffer; a longer datagram is cut
  SocketKind kind = SocketKind::Management;
  SourceAddress source;
};

class Transport {
 public:
  virtual ~Transport() = default;

  // --- sends ---
  // Management requests to the switches' port. The datagram is not changed:
  // each copy that leaves carries the MAC of the interface it leaves by.
  virtual int SendUnicast(uint32_t ipHostOrder, std::span<const uint8_t> datagram) = 0;
  virtual int SendBroadcast(std::span<const uint8_t> datagram) = 0;
  virtual int SendMulticast(std::span<const uint8_t> datagram) = 0;
  // A TFTP datagram as it is, from the addresses whose subnet (the longer of
  // their mask and the switch's) holds the switch.
  virtual int SendTftp(uint32_t ipHostOrder, std::span<const uint8_t> datagram, uint16_t port,
                       uint32_t deviceMaskHostOrder) = 0;
  // The group membership report from each interface's first address; a report
  // that cannot go (no raw sockets) is skipped.
  virtual void SendIgmpReport(std::span<const uint8_t> report) = 0;
  // The error code of this thread's last failed send.
  virtual int LastError() const = 0;

  // --- receiving with a wait ---
  // One datagram of the kinds asked, waiting at most waitMs for it (0: only
  // one already queued). It may come back empty sooner: a signal, or a wait on
  // one TFTP socket of kReceiveWaitMs. Safe from any thread; the sockets it
  // reads are the current ones, whatever changed since the last call. Reading
  // does not touch the read notifications.
  virtual std::optional<Received> ReceiveWaiting(ReceiveKinds kinds, std::span<uint8_t> buffer,
                                                 int waitMs) = 0;

  // --- read notifications (a window's loop; none by default) ---
  // The window that gets the management sockets' read notifications.
  virtual void SetNotifyWindow(CDialog* window) { (void)window; }
  // Sends the TFTP sockets' read notifications to window; nullptr detaches
  // them. 1, or 0 on a failure.
  virtual int AttachTftpWindow(CDialog* window) {
    (void)window;
    return 0;
  }
  // No notification reaches window any more (before it goes away).
  virtual void ForgetWindow(CDialog* window) { (void)window; }
  // The socket whose read event a notification's message announces, or
  // kInvalidSocket.
  virtual int SocketForMessage(int message) const {
    (void)message;
    return kInvalidSocket;
  }
  // Receives one queued datagram from a notified socket without waiting (a
  // longer one is cut) and watches the socket again. The length, or -1 when
  // nothing was received.
  virtual ssize_t Receive(int socket, std::span<uint8_t> buffer, SourceAddress& source) {
    (void)socket;
    (void)buffer;
    (void)source;
    return -1;
  }
  // Watches a socket again once its queued datagrams have been read.
  virtual void Rearm(int socket) { (void)socket; }

  // The PC's addresses in the upgrade's table shape.
  virtual AddressTable ReadAddressTable() const = 0;
  // How many interfaces a broadcast goes out of; -1 when the transport cannot tell.
  virtual int BroadcastInterfaceCount() const { return -1; }
};

// The socket and message of a TFTP read notification into buffer; the length,
// or -1 when no socket owns the message or nothing was received.
ssize_t ReceiveForMessage(Transport& transport, int message, std::span<uint8_t> buffer,
                          SourceAddress& source);

}  // namespace quorix
