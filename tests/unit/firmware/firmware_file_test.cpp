// Reading the image from disk block by block, while the file may change under
// the upload.
#include "firmware/firmware_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

namespace quorix {
namespace {

class FirmwareFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorix-fw-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    path_ = (root_ / "img.hex").string();
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void Write(size_t size, char fill) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << std::string(size, fill);
  }

  std::filesystem::path root_;
  std::string path_;
  std::array<uint8_t, 512> block_{};
};

// The length the upload shows must follow the file at every block, so the final
// text is right.
TEST_F(FirmwareFile, TheLengthFollowsTheFileAtEveryBlock) {
  FirmwareReader reader = ReadFirmwareBlock;
  Write(2000, 'a');
  FirmwareBlockRead r = reader(path_, 0, block_);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.fileSize, 2000u);
  EXPECT_EQ(r.length, 512u);
  EXPECT_EQ(block_[0], 'a');

  // Grown: seen at the block that passes the old end.
  Write(3000, 'b');
  r = reader(path_, 1024, block_);
  EXPECT_EQ(r.length, 512u);
  EXPECT_EQ(block_[0], 'b');  // the data is always read fresh
  r = reader(path_, 1536, block_);
  EXPECT_EQ(r.fileSize, 3000u);

  // Shrunk: seen at the short block where it now ends.
  Write(1800, 'c');
  r = reader(path_, 1536, block_);
  EXPECT_TRUE(r.opened);
  EXPECT_EQ(r.length, 264u);
  EXPECT_EQ(r.fileSize, 1800u);

  // Empty, and a read past the end.
  Write(0, 'd');
  r = reader(path_, 0, block_);
  EXPECT_EQ(r.length, 0u);
  EXPECT_EQ(r.fileSize, 0u);
  r = reader(path_, 4096, block_);
  EXPECT_TRUE(r.opened);
  EXPECT_EQ(r.length, 0u);

  // A probe reading nothing always takes the length.
  Write(700, 'e');
  r = reader(path_, 0, {});
  EXPECT_EQ(r.fileSize, 700u);
}

// Every read says which file it found: the same file read again, the same;
// one replaced under the path or written in place, another.
TEST_F(FirmwareFile, EachReadTellsWhichFileItFound) {
  Write(2000, 'a');
  const FirmwareBlockRead first = ReadFirmwareBlock(path_, 0, block_);
  ASSERT_TRUE(first.opened);
  EXPECT_EQ(ReadFirmwareBlock(path_, 512, block_).identity, first.identity);

  // Written in place, a little later: the same inode, another modification time.
  struct timespec later[2] = {{0, UTIME_OMIT}, {first.identity.modifiedNs / 1000000000 + 5, 0}};
  Write(2000, 'b');
  ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), later, 0), 0);
  const FirmwareBlockRead inPlace = ReadFirmwareBlock(path_, 512, block_);
  EXPECT_EQ(inPlace.identity.inode, first.identity.inode);
  EXPECT_NE(inPlace.identity, first.identity);

  // Replaced by another file under the same path (kept, so its inode is not reused).
  const std::string old = path_ + ".old";
  std::filesystem::rename(path_, old);
  Write(2000, 'a');
  const FirmwareBlockRead replaced = ReadFirmwareBlock(path_, 512, block_);
  EXPECT_NE(replaced.identity.inode, first.identity.inode);
  EXPECT_NE(replaced.identity, first.identity);
}

TEST_F(FirmwareFile, WhatIsNoRegularFileIsNotOpenedAndNothingHangs) {
  FirmwareReader reader = ReadFirmwareBlock;
  Write(2000, 'a');
  ASSERT_TRUE(reader(path_, 0, block_).opened);
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
  } cases[] = {
      {"missing", [](const std::string& p) { std::filesystem::remove(p); }},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
      // Opening a pipe for reading would wait for a writer.
      {"a pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(path_);
    c.make(path_);
    EXPECT_FALSE(reader(path_, 512, block_).opened);
    EXPECT_FALSE(ReadFirmwareBlock(path_, 512, block_).opened);
    // Back to a file: read as a new one.
    std::filesystem::remove_all(path_);
    Write(600, 'f');
    FirmwareBlockRead r = reader(path_, 0, block_);
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(r.fileSize, 600u);
  }
}

// The digest reads the whole file: an equal copy under another inode has the
// start's value, one byte other or another length does not, and a file that
// changes between its chunks gives none.
TEST_F(FirmwareFile, TheDigestTellsAnEqualCopyFromAnotherFile) {
  const size_t size = 200 * 1024 + 3;  // more than one chunk
  std::string image(size, 'a');
  image[size - 1] = 'z';
  auto write = [&](const std::string& bytes) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
  };
  write(image);
  const auto first = DigestFirmware(ReadFirmwareBlock, path_, size);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->fileSize, size);

  std::filesystem::rename(path_, path_ + ".old");  // kept: its inode is not reused
  write(image);
  const auto copy = DigestFirmware(ReadFirmwareBlock, path_, size);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->identity, first->identity);
  EXPECT_EQ(copy->value, first->value);

  std::string other = image;
  other[size - 1] = 'y';
  write(other);
  const auto changed = DigestFirmware(ReadFirmwareBlock, path_, size);
  ASSERT_TRUE(changed);
  EXPECT_NE(changed->value, first->value);

  EXPECT_FALSE(DigestFirmware(ReadFirmwareBlock, path_, size - 1));
  EXPECT_FALSE(DigestFirmware(ReadFirmwareBlock, path_ + ".missing", size));
  // Replaced between two chunks of the digest's reads.
  FirmwareReader replacedMidway = [&](const std::string& p, uint64_t offset,
                                      std::span<uint8_t> out) {
    FirmwareBlockRead r = ReadFirmwareBlock(p, offset, out);
    if (offset > 0) r.identity.inode += 1;
    return r;
  };
  EXPECT_FALSE(DigestFirmware(replacedMidway, path_, size));
  // An empty file has a digest too.
  write("");
  EXPECT_TRUE(DigestFirmware(ReadFirmwareBlock, path_, 0));
}

}  // namespace
}  // namespace quorix
