// The TFTP packets of the firmware upload (RFC 1350), built and read through the
// bounded byte reader and writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorix {

inline constexpr uint16_t kTftpServerPort = 69;
inline constexpr size_t kTftpBlockSize = 512;
// Write requests are built in, and datagrams are received into, buffers of this size.
inline constexpr size_t kTftpBufferSize = 512;
// The switch's error text is kept in a 100-byte buffer: 99 characters and a zero.
inline constexpr size_t kTftpErrorTextMax = 99;

enum TftpOpcode : uint16_t {
  kTftpWriteRequest = 2,
  kTftpData = 3,
  kTftpAck = 4,
  kTftpError = 5,
};

// The part of a firmware path after its last slash or backslash; the whole path
// when it has neither.
std::string_view FirmwareFileName(std::string_view path);

// RFC 1350 WRQ: opcode 2, the file name, 0, "octet", 0. Returns the length, or 0
// when it does not fit into out.
size_t BuildWriteRequest(std::string_view fileName, std::span<uint8_t> out);

// RFC 1350 DATA (opcode 3, block number, 0-512 data bytes) for data already read
// into packet behind its four header bytes: writes the header, returns the
// length, or 0 when the data is longer than a block or does not fit.
size_t WriteDataHeader(uint16_t block, size_t dataLength, std::span<uint8_t> packet);

// What the transfer reads of a received datagram: the opcode and the block number
// (the error code for ERROR), and for ERROR its text, at most 99 characters, up to
// the first zero or the datagram's end. Bytes beyond the first 512 are not looked at.
struct TftpPacket {
  uint16_t opcode = 0;
  uint16_t block = 0;
  std::string errorText;
};
TftpPacket ParseTftpPacket(std::span<const uint8_t> datagram);

}  // namespace quorix
