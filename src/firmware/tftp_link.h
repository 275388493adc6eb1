// How the upgrade dialog reaches the TFTP sockets: attaching its window to their
// read notifications and receiving one datagram for a notification. Tests install
// a link of their own.
#pragma once

#include <cstdint>
#include <span>

namespace quorix {

class CDialog;

class TftpLink {
 public:
  virtual ~TftpLink() = default;
  // Sends the TFTP sockets' read notifications to window. 1, or 0 on a failure.
  virtual int Attach(CDialog& window) = 0;
  // No notification reaches window any more (before it goes away).
  virtual void Detach(CDialog& window) = 0;
  // Receives one datagram from the socket behind a TFTP message number into buffer
  // (a longer datagram is cut). Returns the length, or -1 when nothing was received.
  virtual int Receive(int message, std::span<uint8_t> buffer, uint32_t& sourceHostOrder) = 0;
};

// The process's link (the socket set's TFTP sockets unless a test installed one).
TftpLink& Tftp();
TftpLink* SetTftpLink(TftpLink* link);

}  // namespace quorix
