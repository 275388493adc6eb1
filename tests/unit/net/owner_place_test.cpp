/*
 * Checks where the lock and socket of an owner live and that one holder at a time gets the lock.
 * Each test runs against a fresh temporary directory set as XDG_RUNTIME_DIR, so the real runtime
 * folder is not touched. The lock test takes its path from the place lookup, as the two are meant
 * to be used together.
 */
#include "net/owner_place.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "net/owner_lock.h"

namespace quorix {
namespace {

namespace fs = std::filesystem;

class OwnerPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorix-place-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs the string's own writable
    // buffer.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    const char* old = getenv("XDG_RUNTIME_DIR");
    if (old) saved_ = old;
    // Kept apart from the saved text because a variable set to an empty string must be restored as
    // empty, not unset.
    hadOld_ = old != nullptr;
    setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  }
  void TearDown() override {
    if (hadOld_) {
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
  std::string saved_;
  bool hadOld_ = false;
};

TEST_F(OwnerPlaceTest, APrivateFolderIsMadeAndNamedForTheNamespace) {
  std::string error;
  auto place = FindOwnerPlace(error);
  ASSERT_TRUE(place) << error;
  EXPECT_EQ(place->folder, (root_ / "quorix").string());
  struct stat st {};
  ASSERT_EQ(stat(place->folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The inode of the network namespace goes into both file names, so processes in different
  // namespaces do not share a lock or socket.
  struct stat ns {};
  ASSERT_EQ(stat("/proc/self/ns/net", &ns), 0);
  const std::string stem = place->folder + "/net-" + std::to_string(ns.st_ino);
  EXPECT_EQ(place->lockPath, stem + ".lock");
  EXPECT_EQ(place->socketPath, stem + ".sock");
  EXPECT_EQ(OwnerFolderFor("", 1000), "/tmp/quorix-1000");
}

TEST_F(OwnerPlaceTest, AFolderOthersCanWriteOrALinkIsRefused) {
  std::string error;
  fs::create_directory(root_ / "quorix");
  // The mode is set in a separate step because the umask would take bits away at creation.
  chmod((root_ / "quorix").c_str(), 0777);
  EXPECT_FALSE(FindOwnerPlace(error));
  EXPECT_NE(error.find("writable by others"), std::string::npos) << error;

  fs::remove(root_ / "quorix");
  fs::create_directory(root_ / "elsewhere");
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "quorix");
  EXPECT_FALSE(FindOwnerPlace(error));
  EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
}

TEST_F(OwnerPlaceTest, OneHolderOfTheLockAtATimeAndTheNextOneOnceItIsGone) {
  std::string error;
  auto place = FindOwnerPlace(error);
  ASSERT_TRUE(place) << error;
  auto first = OwnerLock::TryTake(place->lockPath, error);
  ASSERT_TRUE(first) << error;
  // A held lock and a failure both return nothing; the empty error text is what tells them apart.
  EXPECT_FALSE(OwnerLock::TryTake(place->lockPath, error));
  EXPECT_EQ(error, "");  // held, which is no error
  first.reset();
  EXPECT_TRUE(OwnerLock::TryTake(place->lockPath, error)) << error;
}

}  // namespace
}  // namespace quorix
