#include "platform/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace quorix {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

class FileIo : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorix-fileio-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  // Sets a file's (or a link's own) change time to age before now.
  static void Age(const fs::path& p, std::chrono::system_clock::time_point now, seconds age) {
    timespec times[2] = {};
    times[0].tv_sec = times[1].tv_sec = std::chrono::system_clock::to_time_t(now - age);
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
  }
  std::set<std::string> Names() const {
    std::set<std::string> out;
    for (const fs::directory_entry& e : fs::directory_iterator(root_))
      out.insert(e.path().filename().string());
    return out;
  }

  fs::path root_;
};

TEST_F(FileIo, ReplacingAPlantedLinkNeverWritesThroughIt) {
  const fs::path victim = root_ / "victim", path = root_ / "monitor.cfg";
  Write(victim, "precious");
  fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(victim, path);
  const std::string bytes = "new bytes";
  ASSERT_TRUE(ReplaceFileAtomically(
      path.string(), {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
  EXPECT_EQ(Read(victim), "precious");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
  EXPECT_EQ(Read(path), bytes);
  // The new file's permissions are not taken from the link's target.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

}  // namespace
}  // namespace quorix
