/*
 * Runs TFTP uploads without sockets: each test hands packet bytes to HandleTftp and looks at the
 * outcome and the session. The helpers build the packets, and Upload holds the switch and the
 * session that carry state from one packet to the next. The switch says whether an upload is
 * allowed (upgradeArmed) and which faults to act out (tftp); the session holds the state, the file
 * name and the bytes received. A write request has to come first, then data blocks numbered from
 * 1. An empty reply means that nothing is sent back.
 */
#include "tftp_receiver.h"

#include <gtest/gtest.h>

#include <string>

namespace quorix::sim {
namespace {

std::vector<uint8_t> Wrq(const std::string& name, const std::string& mode = "octet") {
  std::vector<uint8_t> d = {0, 2};
  d.insert(d.end(), name.begin(), name.end());
  d.push_back(0);
  d.insert(d.end(), mode.begin(), mode.end());
  d.push_back(0);
  return d;
}

// Builds opcode 3, the block number with its high byte first, then the data. Block 258 becomes 0,
// 3, 1, 2; d[0] keeps the zero it was created with.
std::vector<uint8_t> Data(uint16_t block, const std::vector<uint8_t>& bytes) {
  // Sized first: GCC 12 warns falsely about inserting into a four-byte vector at -O2.
  std::vector<uint8_t> d(4 + bytes.size());
  d[1] = 3;
  d[2] = static_cast<uint8_t>(block >> 8);
  d[3] = static_cast<uint8_t>(block);
  std::copy(bytes.begin(), bytes.end(), d.begin() + 4);
  return d;
}

// Uses the simulator's own packet builder, so these tests compare block numbers; the raw ACK bytes
// are spelled out in sim_socket_test.
std::vector<uint8_t> Ack(uint16_t block) {
  return TftpAckPacket(block);
}

std::vector<uint8_t> Image(size_t n) {
  std::vector<uint8_t> v(n);
  // Gives 3, 10, 17 and so on, cut to 8 bits, so data shifted by a byte does not compare equal.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
  return v;
}

// Here k counts from 0 while TFTP blocks count from 1, so callers send Block(img, k) as number k +
// 1. Past the end the result is empty: for 1024 bytes, k = 2 starts at 1024 and gives the empty
// closing block.
std::vector<uint8_t> Block(const std::vector<uint8_t>& img, size_t k) {
  size_t from = k * 512;
  size_t to = std::min(img.size(), from + 512);
  return from >= img.size() ? std::vector<uint8_t>{}
                            : std::vector<uint8_t>(img.begin() + from, img.begin() + to);
}

// Starts each test with an armed switch and a new session, so a write request is accepted unless
// the test changes something.
struct Upload : ::testing::Test {
  SimSwitch sw;
  TftpSession s;
  void SetUp() override { sw.upgradeArmed = true; }
  TftpOutcome Feed(const std::vector<uint8_t>& d) { return HandleTftp(d, sw, s); }
};

TEST_F(Upload, WholeFilesAreAcknowledgedBlockByBlockAndStored) {
  // These sizes need 1, 2, 3 and 4 blocks: an empty one, a last block of 488 bytes, an empty block
  // after two full ones, and a last block of one byte.
  for (size_t size : {0u, 1000u, 1024u, 1537u}) {
    // Both are renewed for each size, because a finished upload disarms the switch and leaves its
    // image in the session.
    sw = SimSwitch{};
    sw.upgradeArmed = true;
    s = TftpSession{};
    std::vector<uint8_t> img = Image(size);
    EXPECT_EQ(Feed(Wrq("img.hex")).reply, Ack(0)) << size;
    size_t blocks = size / 512 + 1;  // a final short (maybe empty) block ends the file
    for (size_t k = 0; k < blocks; ++k) {
      TftpOutcome out = Feed(Data(static_cast<uint16_t>(k + 1), Block(img, k)));
      EXPECT_EQ(out.reply, Ack(static_cast<uint16_t>(k + 1))) << size << " block " << k + 1;
      EXPECT_EQ(out.completed, k + 1 == blocks) << size << " block " << k + 1;
    }
    EXPECT_EQ(s.image, img) << size;
    EXPECT_EQ(s.fileName, "img.hex");
    EXPECT_FALSE(sw.upgradeArmed) << "a finished upload needs a new trigger";
  }
}

TEST_F(Upload, ResentBlocksAreAcknowledgedAgainButStoredOnce) {
  std::vector<uint8_t> img = Image(1000);
  Feed(Wrq("a.hex"));
  Feed(Data(1, Block(img, 0)));
  EXPECT_EQ(Feed(Data(1, Block(img, 0))).reply, Ack(1));
  // Block 2 is due, so block 3 is neither stored nor acknowledged; storing it would leave a gap in
  // the image.
  EXPECT_TRUE(Feed(Data(3, {1, 2})).reply.empty()) << "a block from the future is ignored";
  TftpOutcome last = Feed(Data(2, Block(img, 1)));
  EXPECT_TRUE(last.completed);
  // The final ACK was lost: the sender resends the last block.
  TftpOutcome again = Feed(Data(2, Block(img, 1)));
  EXPECT_EQ(again.reply, Ack(2));
  // Only the packet that finishes the file reports completed, so an action tied to it does not run
  // twice when the last block is resent.
  EXPECT_FALSE(again.completed);
  EXPECT_EQ(s.image, img);
}

TEST_F(Upload, ARepeatedWriteRequestStartsOver) {
  Feed(Wrq("a.hex"));
  Feed(Data(1, Image(512)));
  // The first upload had not ended, as its one block was a full 512 bytes, so the switch is still
  // armed and accepts a new request. The old image has to go, or the new file would be appended to
  // it.
  EXPECT_EQ(Feed(Wrq("b.hex")).reply, Ack(0));
  EXPECT_TRUE(s.image.empty());
  EXPECT_EQ(Feed(Data(1, {9})).reply, Ack(1));
  EXPECT_EQ(s.image, std::vector<uint8_t>{9});
  EXPECT_EQ(s.fileName, "b.hex");
}

TEST_F(Upload, RefusesWithoutTriggerAndOtherModes) {
  sw.upgradeArmed = false;
  // Opcode 5 and error code 2, each in two bytes, then the text and a closing zero.
  std::vector<uint8_t> expected = {0, 5, 0, 2};
  std::string text = "Upgrade not triggered";
  expected.insert(expected.end(), text.begin(), text.end());
  expected.push_back(0);
  EXPECT_EQ(Feed(Wrq("img.hex")).reply, expected);
  sw.upgradeArmed = true;
  auto netascii = Feed(Wrq("img.hex", "netascii")).reply;
  ASSERT_GE(netascii.size(), 4u);
  EXPECT_EQ(netascii[1], 5);
  // The mode is compared without regard to case. This also shows that the refused netascii request
  // did not use up the trigger.
  EXPECT_EQ(Feed(Wrq("img.hex", "OCTET")).reply, Ack(0));
  // Neither the name nor a mode is ended by a zero; the answer must be an error packet, not a read
  // past the end.
  std::vector<uint8_t> noZero = {0, 2, 'a', 'b'};
  EXPECT_EQ(Feed(noZero).reply[1], 5);
}

TEST_F(Upload, ErrorPacketInsteadOfAChosenBlocksAck) {
  sw.tftp.errorAtBlock = 2;
  sw.tftp.errorCode = 3;
  sw.tftp.errorText = "Disk full";
  Feed(Wrq("img.hex"));
  EXPECT_EQ(Feed(Data(1, Image(512))).reply, Ack(1));
  std::vector<uint8_t> expected = {0, 5, 0, 3, 'D', 'i', 's', 'k', ' ', 'f', 'u', 'l', 'l', 0};
  EXPECT_EQ(Feed(Data(2, Image(512))).reply, expected);
  // The error ends the session, so the same block sent again gets no answer.
  EXPECT_TRUE(Feed(Data(2, Image(512))).reply.empty());

  // Needs its own switch and session, since the ones above have already failed. Number 0 stands
  // for the write request, whose ACK carries block 0.
  SimSwitch atWrq;
  atWrq.upgradeArmed = true;
  atWrq.tftp.errorAtBlock = 0;
  TftpSession fresh;
  EXPECT_EQ(HandleTftp(Wrq("x"), atWrq, fresh).reply[1], 5);
}

TEST_F(Upload, SilentAfterABlock) {
  sw.tftp.silentAfterBlock = 2;
  Feed(Wrq("img.hex"));
  EXPECT_EQ(Feed(Data(1, Image(512))).reply, Ack(1));
  EXPECT_EQ(Feed(Data(2, Image(512))).reply, Ack(2));
  // Block 3 stays unanswered however often it is resent, and even a new write request does not
  // bring the switch back.
  for (int i = 0; i < 11; ++i) EXPECT_TRUE(Feed(Data(3, Image(512))).reply.empty());
  EXPECT_TRUE(Feed(Wrq("img.hex")).reply.empty());
}

TEST_F(Upload, DroppedPacketsInBothDirections) {
  sw.tftp.dropDataBlocks = {2};
  // A listed ACK is lost once, so the resent block 1 is acknowledged; a listed data block is lost
  // each time it comes. The session starts receiving although ACK 0 was lost. The dropped flag
  // tells such a loss from a packet that was merely ignored.
  sw.tftp.dropAckBlocks = {0, 1};
  TftpOutcome wrq = Feed(Wrq("img.hex"));
  EXPECT_TRUE(wrq.reply.empty());
  EXPECT_TRUE(wrq.dropped);
  EXPECT_EQ(s.state, TftpSession::State::kReceiving);
  TftpOutcome first = Feed(Data(1, Image(512)));
  EXPECT_TRUE(first.reply.empty()) << "block 1 is stored, its ACK lost";
  EXPECT_EQ(Feed(Data(1, Image(512))).reply, Ack(1)) << "the resend is acknowledged";
  EXPECT_TRUE(Feed(Data(2, {1})).dropped);
  // A dropped data block must leave the image as it was, with block 1 alone.
  EXPECT_EQ(s.image.size(), 512u);
  TftpOutcome second = Feed(Data(2, {1}));  // lost once only; the sender resends
  // Block 2 is in the drop list every time, so it never gets through.
  EXPECT_TRUE(second.dropped);
}

TEST_F(Upload, TheBlockAfter65535IsRefusedAsTooLarge) {
  ASSERT_EQ(Feed(Wrq("big.hex")).reply, Ack(0));
  const std::vector<uint8_t> full(512, 0x5A);
  // The counter is wider than a block number on purpose: a 16-bit one would wrap from 65535 to 0
  // and the loop would not end. The blocks add up to 65535 * 512 = 33553920 bytes.
  for (uint32_t block = 1; block <= 0xFFFF; ++block) {
    ASSERT_EQ(Feed(Data(static_cast<uint16_t>(block), full)).reply,
              Ack(static_cast<uint16_t>(block)));
  }
  // The sender's block number wraps to 0.
  TftpOutcome wrapped = Feed(Data(0, full));
  EXPECT_EQ(wrapped.reply, TftpErrorPacket(3, "Image too large"));
  EXPECT_FALSE(wrapped.completed);
  EXPECT_EQ(s.state, TftpSession::State::kFailed);
}

// Both kinds of slash end a folder part, a space becomes an underscore, and a name with nothing
// usable left becomes image. This keeps an uploaded file inside the store folder.
TEST(TftpFileName, KeepsOnlyTheLastPartAndSafeCharacters) {
  EXPECT_EQ(SafeFileName("C:\\fw\\img.hex"), "img.hex");
  EXPECT_EQ(SafeFileName("../../etc/passwd"), "passwd");
  EXPECT_EQ(SafeFileName("my image.hex"), "my_image.hex");
  EXPECT_EQ(SafeFileName(".."), "image");
  EXPECT_EQ(SafeFileName(""), "image");
}

}  // namespace
}  // namespace quorix::sim
