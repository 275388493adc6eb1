// The socket set's send operations as a seam, so that request builders can be
// tested with a recorder. Each returns 0, or -1 on a send failure; LastError()
// then holds the socket layer's error code.
#pragma once

#include <cstdint>
#include <span>

namespace quorix {

class MgmtSender {
 public:
  virtual ~MgmtSender() = default;
  // Management sends write the sending interface's MAC into bytes 20-25 first.
  virtual int SendUnicast(uint32_t ipHostOrder, std::span<uint8_t> datagram) = 0;
  virtual int SendBroadcast(std::span<uint8_t> datagram) = 0;
  virtual int SendMulticast(std::span<uint8_t> datagram) = 0;
  // TFTP sends leave the datagram untouched.
  virtual int SendTftp(uint32_t ipHostOrder, std::span<const uint8_t> datagram, uint16_t port,
                       uint32_t deviceMaskHostOrder) = 0;
  virtual int LastError() const = 0;
};

// The process's sender (the socket set). Tests install a recorder.
MgmtSender& Network();
MgmtSender* SetNetwork(MgmtSender* sender);

}  // namespace quorix
