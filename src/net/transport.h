// The network layer as one interface: management, TFTP and IGMP sends from the
// PC's own addresses, reception with the source address, the read notifications
// of the sockets, the PC's address table and the close. The socket set is the
// real one; tests install a recorder. Every send returns 0, or -1 on a failure;
// LastError() then holds the socket layer's error code.
//
// A client without a window (the command line) reads the sockets of
// ReceiveSockets itself, whenever they turn readable, through Receive.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <vector>

#include "net/local_address_table.h"
#include "net/process_state.h"
#include "net/source_address.h"

namespace quorix {

class CDialog;

enum class SocketKind { Management, Tftp };

// The longest a waiting receive on a TFTP socket waits.
inline constexpr int kReceiveWaitMs = 20;

class Transport {
 public:
  virtual ~Transport() = default;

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

  // The window that gets the management sockets' read notifications.
  virtual void SetNotifyWindow(CDialog* window) = 0;
  // Sends the TFTP sockets' read notifications to window; nullptr detaches
  // them. 1, or 0 on a failure.
  virtual int AttachTftpWindow(CDialog* window) = 0;
  // No notification reaches window any more (before it goes away).
  virtual void ForgetWindow(CDialog* window) = 0;
  // The socket whose read event a notification's message announces, or
  // kInvalidSocket.
  virtual int SocketForMessage(int message) const = 0;
  // The sockets of a kind, for a reader that waits on them itself.
  virtual std::vector<int> ReceiveSockets(SocketKind kind) const = 0;
  // Receives one datagram from socket (a longer one is cut) and watches the
  // socket again. The length, or -1 when nothing was received.
  virtual ssize_t Receive(int socket, std::span<uint8_t> buffer, SourceAddress& source) = 0;
  // Watches a socket again once its queued datagrams have been read.
  virtual void Rearm(int socket) = 0;
  // Waits at most kReceiveWaitMs for a datagram on a TFTP socket and receives
  // it, for a reader that waits on one socket itself: the length, or -1 when
  // none came. This one polls, then receives; the socket set needs one system
  // call.
  virtual ssize_t ReceiveWaiting(int socket, std::span<uint8_t> buffer, SourceAddress& source);

  // The PC's addresses in the upgrade's table shape.
  virtual AddressTable ReadAddressTable() const = 0;

  // Every socket closed; nothing is made again afterwards.
  virtual void CloseAll() = 0;
};

// The socket and message of a TFTP read notification into buffer; the length,
// or -1 when no socket owns the message or nothing was received.
ssize_t ReceiveForMessage(Transport& transport, int message, std::span<uint8_t> buffer,
                          SourceAddress& source);

}  // namespace quorix
