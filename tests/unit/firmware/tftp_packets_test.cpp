/*
 * Checks how TFTP packets are built and read, on plain byte buffers without a socket. The builders
 * return the packet's length, or 0 when it is refused. A data packet's payload is already in place
 * from byte 4 when its header is written in front of it. Reading accepts datagrams of any length,
 * and bytes that did not arrive count as zero.
 */
#include "firmware/tftp_packets.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace quorix {
namespace {

// Takes a view with its own length, so zero bytes inside a packet are kept.
std::vector<uint8_t> Bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

// Either kind of slash separates, and the last one wins even in a path that mixes both. The packet
// is 2 opcode bytes, 7 for the name, a zero, 5 for the mode and a zero: 16.
TEST(TftpPackets, WriteRequestCarriesTheNameAfterTheLastSeparator) {
  const std::vector<uint8_t> expected = {0,   2, 'i', 'm', 'g', '.', 'h', 'e',
                                         'x', 0, 'o', 'c', 't', 'e', 't', 0};
  for (std::string_view path :
       {"C:\\fw\\img.hex", "/home/user/fw/img.hex", "img.hex", "/home/user\\odd/x\\img.hex"}) {
    std::array<uint8_t, kTftpBufferSize> out{};
    size_t n = BuildWriteRequest(FirmwareFileName(path), out);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), expected) << path;
  }
}

TEST(TftpPackets, WriteRequestThatDoesNotFitIsNotBuilt) {
  std::array<uint8_t, kTftpBufferSize> out{};
  // Everything but the name takes 9 bytes, so this name fills the buffer exactly and one character
  // more is refused.
  EXPECT_EQ(BuildWriteRequest(std::string(kTftpBufferSize - 9, 'a'), out), kTftpBufferSize);
  EXPECT_EQ(BuildWriteRequest(std::string(kTftpBufferSize - 8, 'a'), out), 0u);
}

TEST(TftpPackets, DataPacketHasOpcodeBlockAndBytes) {
  std::array<uint8_t, 600> out{};
  out[4] = 9;
  out[5] = 8;
  out[6] = 7;
  ASSERT_EQ(WriteDataHeader(0x0102, 3, out), 7u);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 7),
            (std::vector<uint8_t>{0, 3, 1, 2, 9, 8, 7}));
  EXPECT_EQ(WriteDataHeader(1, 0, out), 4u);
  // The buffer could hold these 517 bytes; the refusal comes from the limit of 512 data bytes in a
  // block.
  EXPECT_EQ(WriteDataHeader(1, 513, out), 0u);
}

TEST(TftpPackets, HeaderWrittenBeforeDataReadInPlace) {
  std::array<uint8_t, 4 + 512> packet{};
  packet[4] = 9;
  packet[5] = 8;
  ASSERT_EQ(WriteDataHeader(0xFFFE, 2, packet), 6u);
  EXPECT_EQ(std::vector<uint8_t>(packet.begin(), packet.begin() + 6),
            (std::vector<uint8_t>{0, 3, 0xFF, 0xFE, 9, 8}));
  EXPECT_EQ(WriteDataHeader(1, 512, packet), 516u);
  EXPECT_EQ(WriteDataHeader(1, 513, packet), 0u);
  // Here the space is what lacks: 4 + 3 bytes do not fit in 6, and the next call has no room even
  // for the header.
  EXPECT_EQ(WriteDataHeader(1, 3, std::span(packet).first(6)), 0u);
  EXPECT_EQ(WriteDataHeader(1, 0, std::span(packet).first(3)), 0u);
}

// The block number is big-endian, so a lone third byte of 1 reads as 0x0100. Error text ends at
// its first zero, which drops "junk", or else at the end of the datagram.
TEST(TftpPackets, ReceivedPacketsReadAsFromAZeroedBuffer) {
  struct Case {
    std::vector<uint8_t> datagram;
    uint16_t opcode, block;
    std::string text;
  } cases[] = {
      {{0, 4, 0, 5}, 4, 5, ""},
      {{0, 4, 1}, 4, 0x0100, ""},  // the missing byte reads as zero
      {{0}, 0, 0, ""},
      {{}, 0, 0, ""},
      {Bytes(std::string("\0\5\0\3Disk full\0junk", 18)), 5, 3, "Disk full"},
      {Bytes(std::string("\0\5\0\0", 4) + "no terminator"), 5, 0, "no terminator"},
  };
  for (const Case& c : cases) {
    TftpPacket p = ParseTftpPacket(c.datagram);
    EXPECT_EQ(p.opcode, c.opcode);
    EXPECT_EQ(p.block, c.block);
    EXPECT_EQ(p.errorText, c.text);
  }
}

TEST(TftpPackets, ErrorTextKeepsTheFirst99Characters) {
  std::string long_text(300, 'x');
  // Index 98 holds the 99th character, the last one kept; the 'z' after it must be cut off.
  long_text[98] = 'y';
  long_text[99] = 'z';
  // Built whole: GCC 12 warns falsely about inserting into a four-byte vector at -O2.
  std::vector<uint8_t> d(4 + long_text.size());
  d[1] = 5;
  d[3] = 1;
  std::copy(long_text.begin(), long_text.end(), d.begin() + 4);
  TftpPacket p = ParseTftpPacket(d);
  EXPECT_EQ(p.errorText.size(), 99u);
  EXPECT_EQ(p.errorText.back(), 'y');
}

}  // namespace
}  // namespace quorix
