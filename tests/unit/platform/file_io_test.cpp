#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "support/scoped_runtime_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <thread>

namespace quorix {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

class FileIo : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorix-fileio-XXXXXX").string();
    // mkdtemp replaces the X characters in the string itself, so pattern holds the real folder
    // name only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Write(const fs::path& p, const std::string& text) {
    // The stream closes at the end of the statement, so a later Age call is not undone by a
    // delayed write.
    std::ofstream(p, std::ios::binary) << text;
  }
  // Sets a file's (or a link's own) change time to age before now.
  static void Age(const fs::path& p, std::chrono::system_clock::time_point now, seconds age) {
    timespec times[2] = {};
    // Whole seconds only: the fraction is dropped, so a file set to 59 seconds appears at least 59
    // but less than 60 seconds old.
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
  // Mode 0600 differs from the 0644 expected at the end, so permissions copied through the link
  // would show.
  fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(victim, path);
  const std::string bytes = "new bytes";
  ASSERT_TRUE(ReplaceFileAtomically(
      path.string(), {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
  EXPECT_EQ(Read(victim), "precious");
  // symlink_status looks at the entry itself; status would follow a link and report a regular file
  // even if the link were still there.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
  EXPECT_EQ(Read(path), bytes);
  // The new file's permissions are not taken from the link's target.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST_F(FileIo, OnlyStaleTemporariesOfTheGivenFileAreRemoved) {
  // One fixed time serves both for setting the ages and for the call, so the 60 second boundary
  // does not depend on how long the test runs.
  const auto now = std::chrono::system_clock::now();
  struct Entry {
    const char* name;
    seconds age;
    bool removed;
  } entries[] = {
      {".monitor.cfg.Ab12Cd.tmp", seconds(120), true},
      {".monitor.cfg.zzzzzz.tmp", seconds(60), true},
      {".monitor.cfg.Xy34Zw.tmp", seconds(59), false},  // a save may still be writing it
      {"monitor.cfg", seconds(600), false},
      // Names a user gives a copy, whatever their age.
      {"monitor.cfg.backup", seconds(600), false},
      {"monitor.cfg.Ab12Cd", seconds(600), false},
      {"monitor.cfg.bak", seconds(600), false},
      {".monitor.cfg.Ab12Cd", seconds(600), false},
      {".monitor.cfg.Ab12Cd7.tmp", seconds(600), false},
      {".monitor.cfg.Ab-2Cd.tmp", seconds(600), false},
      {".monitor.cfg.lock", seconds(600), false},
      {".xmonitor.cfg.Ab12Cd.tmp", seconds(600), false},
      {".define.ecf.Ab12Cd.tmp", seconds(600), false},  // another file's, left to its own call
      {".syslog.log.Ab12Cd.tmp", seconds(600), false},
  };
  for (const Entry& e : entries) {
    Write(root_ / e.name, "x");
    Age(root_ / e.name, now, e.age);
  }
  // Only regular files of this user: no folder, no link (nor its target).
  fs::create_directory(root_ / ".monitor.cfg.Dir123.tmp");
  // Old enough to be removed, so only its being a folder can keep it. The link below is aged for
  // the same reason.
  Age(root_ / ".monitor.cfg.Dir123.tmp", now, seconds(600));
  Write(root_ / "target", "kept");
  fs::create_symlink(root_ / "target", root_ / ".monitor.cfg.Lnk123.tmp");
  Age(root_ / ".monitor.cfg.Lnk123.tmp", now, seconds(600));
  std::set<std::string> kept = {".monitor.cfg.Dir123.tmp", ".monitor.cfg.Lnk123.tmp", "target"};
  // Giving a file to another user needs root, so this case is left out for ordinary users.
  if (geteuid() == 0) {
    Write(root_ / ".monitor.cfg.Oth123.tmp", "theirs");
    ASSERT_EQ(chown((root_ / ".monitor.cfg.Oth123.tmp").c_str(), 65534, 65534), 0);
    Age(root_ / ".monitor.cfg.Oth123.tmp", now, seconds(600));
    kept.insert(".monitor.cfg.Oth123.tmp");
  }
  for (const Entry& e : entries)
    if (!e.removed) kept.insert(e.name);

  // The two are the entries of 120 and 60 seconds; an age equal to the limit already counts as
  // stale.
  EXPECT_EQ(RemoveStaleReplacements((root_ / "monitor.cfg").string(), seconds(60), now), 2);
  EXPECT_EQ(Names(), kept);
  EXPECT_EQ(Read(root_ / "target"), "kept");
  // A folder that does not exist gives 0 rather than an error.
  EXPECT_EQ(
      RemoveStaleReplacements((root_ / "no-folder" / "monitor.cfg").string(), seconds(60), now), 0);
}

// The locks live in the user's runtime folder, here one of the test's own.
class FileLock : public FileIo {
 protected:
  void SetUp() override {
    FileIo::SetUp();
    fs::create_directory(root_ / "list");
  }
  std::set<std::string> Names(const fs::path& folder) const {
    std::set<std::string> out;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
      out.insert(e.path().filename().string());
    return out;
  }
  static bool Held(const fs::path& p) {
    return ScopedFileLock(p.string(), std::chrono::milliseconds(0)).held();
  }

  test::ScopedRuntimeFolder run_;
};

// One holder at a time for a file, whichever way its path is spelled; nothing is
// left beside the file, and the runtime folder is empty once it is let go.
TEST_F(FileLock, OneHolderOfAFilesLockAtATimeAndNothingBesideTheFile) {
  const fs::path path = root_ / "list" / "monitor.cfg";
  fs::create_directory_symlink(root_ / "list", root_ / "alias");
  {
    ScopedFileLock first(path.string(), std::chrono::milliseconds(0));
    ASSERT_TRUE(first.held()) << first.reason();
    ScopedFileLock second(path.string(), std::chrono::milliseconds(0));
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.reason(), "another program is changing it");
    EXPECT_FALSE(Held(root_ / "list" / ".." / "list" / "monitor.cfg"));
    EXPECT_FALSE(Held(root_ / "alias" / "monitor.cfg"));
    // Another file of the folder, or of that name elsewhere, is not held.
    EXPECT_TRUE(Held(root_ / "list" / "other.cfg"));
    EXPECT_TRUE(Held(root_ / "monitor.cfg"));
    EXPECT_TRUE(Names(root_ / "list").empty());
    std::string error;
    const std::string lockPath = LockFilePath(path.string(), error);
    EXPECT_EQ(fs::path(lockPath).parent_path(), run_.quorix()) << error;
    EXPECT_EQ(Names(run_.quorix()).size(), 1u);
  }
  EXPECT_TRUE(Held(path));
  EXPECT_TRUE(Names(root_ / "list").empty());
  EXPECT_TRUE(Names(run_.quorix()).empty());

  // A folder that cannot be read has no lock; nor a runtime folder others may write.
  ScopedFileLock missing((root_ / "no-folder" / "x.cfg").string(), std::chrono::milliseconds(0));
  EXPECT_FALSE(missing.held());
  EXPECT_EQ(missing.reason(), std::strerror(ENOENT));
  // A runtime folder others may write (another user's made first in /tmp): the
  // lock is in the user's own state folder; with that one open too, there is none.
  fs::permissions(run_.quorix(), fs::perms::all);
  setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
  {
    ScopedFileLock fallback(path.string(), std::chrono::milliseconds(0));
    EXPECT_TRUE(fallback.held()) << fallback.reason();
    std::string error;
    EXPECT_EQ(fs::path(LockFilePath(path.string(), error)).parent_path(),
              root_ / "state" / "quorix")
        << error;
  }
  fs::permissions(root_ / "state" / "quorix", fs::perms::all);
  ScopedFileLock open(path.string(), std::chrono::milliseconds(0));
  unsetenv("XDG_STATE_HOME");
  EXPECT_FALSE(open.held());
  EXPECT_NE(open.reason().find("writable by others"), std::string::npos) << open.reason();
}

TEST_F(FileLock, ALockFileThatIsALinkOrAFolderIsNeverUsed) {
  const std::string x = (root_ / "list" / "x.cfg").string();
  const std::string y = (root_ / "list" / "y.cfg").string();
  std::string error;
  const std::string xLock = LockFilePath(x, error);
  const std::string yLock = LockFilePath(y, error);
  ASSERT_FALSE(xLock.empty()) << error;
  fs::create_symlink(root_ / "elsewhere", xLock);
  EXPECT_FALSE(Held(x));
  EXPECT_FALSE(fs::exists(root_ / "elsewhere"));
  EXPECT_TRUE(fs::is_symlink(xLock));
  fs::create_directory(yLock);
  EXPECT_FALSE(Held(y));
}

// A waiter gets the lock once its holder lets go, and holds it alone: the holder
// removed the file it locked, so no third program can lock another one meanwhile.
TEST_F(FileLock, AWaiterTakesOverAloneWhenTheHolderLetsGo) {
  const std::string path = (root_ / "list" / "monitor.cfg").string();
  for (int round = 0; round < 20; ++round) {
    auto first = std::make_unique<ScopedFileLock>(path, std::chrono::milliseconds(0));
    ASSERT_TRUE(first->held());
    std::atomic<bool> waiting{false};
    std::atomic<bool> alone{false};
    std::thread waiter([&] {
      waiting = true;
      ScopedFileLock second(path, std::chrono::seconds(20));
      alone = second.held() && !Held(path);
    });
    for (int i = 0; i < 1000 && !waiting; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    first.reset();
    waiter.join();
    EXPECT_TRUE(alone) << round;
  }
  EXPECT_TRUE(Names(run_.quorix()).empty());
}

}  // namespace
}  // namespace quorix
