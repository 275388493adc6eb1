/*
 * Tests the choice of the folder that holds the one-owner lock and socket, on real files in a
 * temporary tree made for each test. FindOwnerPlace called with only an error string reads the
 * environment, which the fixture points at that tree; called with bases_ it takes its roots from
 * there. A first folder that fails the checks is no error by itself: the place comes back with the
 * fallback folder, and refused says why the first was passed over. The lock path found is then
 * given to OwnerLock::TryTake, so folder and lock are tested together.
 */
#include "net/owner_place.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "net/owner_lock.h"

namespace quorix {
namespace {

namespace fs = std::filesystem;

// The tree lets a test plant links, FIFOs and wide-open folders without touching the real /tmp or
// the user's state folder. The environment belongs to the whole process, so what SetUp changes
// TearDown must put back.
class OwnerPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorix-place-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    const char* old = getenv("XDG_RUNTIME_DIR");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (old) saved_ = old;
    hadOld_ = old != nullptr;
    setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    fs::create_directory(root_ / "tmp");
    bases_.tmpDir = (root_ / "tmp").string();
    // None of these folders exist yet: FindOwnerPlace has to make the whole chain when it falls
    // back.
    bases_.stateHome = (root_ / "home" / ".local" / "state").string();
    bases_.uid = geteuid();
  }
  fs::path FirstFolder() const { return root_ / "tmp" / ("quorix-" + std::to_string(geteuid())); }
  std::string Fallback() const { return bases_.stateHome + "/quorix"; }
  void TearDown() override {
    if (hadOld_) {
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    // The error_code overload does not throw, and remove_all unlinks symlinks without following
    // them, so planted links cannot lead the cleanup out of root_.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
  OwnerPlaceBases bases_;  // XDG_RUNTIME_DIR unset, root_/tmp standing in for /tmp
  std::string saved_;
  // Tells a variable that was unset from one that was set but empty; saved_ is empty in both
  // cases.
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
  struct stat ns {};
  // The inode number behind this link identifies the network namespace, so processes in different
  // namespaces get different locks in the same folder. Inode 4026531840 would give
  // net-4026531840.lock.
  ASSERT_EQ(stat("/proc/self/ns/net", &ns), 0);
  const std::string stem = place->folder + "/net-" + std::to_string(ns.st_ino);
  EXPECT_EQ(place->lockPath, stem + ".lock");
  EXPECT_EQ(place->socketPath, stem + ".sock");
  EXPECT_EQ(OwnerFolderFor("", 1000), "/tmp/quorix-1000");
}

TEST_F(OwnerPlaceTest, AFolderOthersCanWriteOrALinkIsRefused) {
  std::string error;
  fs::create_directory(root_ / "quorix");
  chmod((root_ / "quorix").c_str(), 0777);
  bases_.runtimeDir = root_.string();
  auto place = FindOwnerPlace(bases_, error);
  ASSERT_TRUE(place) << error;
  EXPECT_EQ(place->refused, (root_ / "quorix").string() + " is writable by others");

  fs::remove(root_ / "quorix");
  fs::create_directory(root_ / "elsewhere");
  // The target is a proper folder, so a check that follows the link would not notice it.
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "quorix");
  place = FindOwnerPlace(bases_, error);
  ASSERT_TRUE(place) << error;
  EXPECT_EQ(place->refused, (root_ / "quorix").string() + " is a link, not a folder");
}

// What another user can make at /tmp/quorix-<uid> before this user's first run.
struct Planted {
  const char* name;
  std::function<void(const fs::path&)> plant;
  // Empty when the planted folder gives no reason to refuse it, which ends the case early.
  std::string said;  // after the path
};

TEST_F(OwnerPlaceTest, WhatAnotherUserPlantedInTmpLeavesTheLockInTheUsersOwnStateFolder) {
  const std::vector<Planted> cases = {
      {"open folder",
       [](const fs::path& p) {
         fs::create_directory(p);
         chmod(p.c_str(), 0777);
       },
       " is writable by others"},
      {"link to a folder",
       [this](const fs::path& p) {
         fs::create_directory(root_ / "theirs");
         fs::create_directory_symlink(root_ / "theirs", p);
       },
       " is a link, not a folder"},
      {"dangling link", [](const fs::path& p) { fs::create_symlink("/nowhere", p); },
       " is a link, not a folder"},
      {"FIFO", [](const fs::path& p) { mkfifo(p.c_str(), 0666); }, " is not a folder"},
      {"file", [](const fs::path& p) { std::ofstream(p) << "x"; }, " is not a folder"},
      // Only root can give a folder away; elsewhere the row stands for itself.
      {"private folder of another user",
       [](const fs::path& p) {
         fs::create_directory(p);
         chmod(p.c_str(), 0700);
         // Without root the chown would fail; the folder then stays the user's own and is
         // acceptable, so said is empty and the loop only checks that a place is found.
         if (geteuid() == 0) {
           EXPECT_EQ(chown(p.c_str(), 4242, 4242), 0);
         }
       },
       geteuid() == 0 ? " belongs to another user" : ""},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // Each case starts with no fallback and nothing planted. fs::remove takes away a link itself,
    // not its target, and the planted folders are empty.
    fs::remove_all(root_ / "theirs", ec);
    fs::remove_all(root_ / "home", ec);
    fs::remove(FirstFolder(), ec);
    c.plant(FirstFolder());
    std::string error;
    auto place = FindOwnerPlace(bases_, error);
    ASSERT_TRUE(place) << error;
    if (c.said.empty()) continue;
    EXPECT_EQ(place->refused, FirstFolder().string() + c.said);
    EXPECT_EQ(place->folder, Fallback());
    struct stat st {};
    ASSERT_EQ(lstat(place->folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(fs::path(place->lockPath).parent_path(), Fallback());
    // Every process of the user's finds the same place: one owner still.
    auto again = FindOwnerPlace(bases_, error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->lockPath, place->lockPath);
    // lock stays alive through the next call, which must fail although it comes from the same
    // process.
    auto lock = OwnerLock::TryTake(place->lockPath, error);
    ASSERT_TRUE(lock) << error;
    EXPECT_FALSE(OwnerLock::TryTake(again->lockPath, error));
    EXPECT_EQ(error, "");
    // What was planted is left as it was.
    EXPECT_TRUE(fs::exists(fs::symlink_status(FirstFolder())));
  }
}

TEST_F(OwnerPlaceTest, WithoutAStateHomeTheFallbackIsUnderHome) {
  fs::create_symlink("/nowhere", FirstFolder());
  bases_.stateHome.clear();
  bases_.home = (root_ / "me").string();
  fs::create_directory(bases_.home);
  chmod(bases_.home.c_str(), 0755);
  std::string error;
  auto place = FindOwnerPlace(bases_, error);
  ASSERT_TRUE(place) << error;
  EXPECT_EQ(place->folder, bases_.home + "/.local/state/quorix");
  // Folders made on the way to the fallback are private too, not just the last one.
  struct stat st {};
  ASSERT_EQ(stat((bases_.home + "/.local").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(OwnerPlaceTest, AFallbackThatIsNotPrivateEitherIsRefusedWithBothReasons) {
  fs::create_symlink("/nowhere", FirstFolder());
  fs::create_directories(bases_.stateHome);
  fs::create_directory_symlink(root_, Fallback());
  std::string error;
  // With nowhere left to go there is no place, and error joins both reasons in the order the
  // folders were tried.
  EXPECT_FALSE(FindOwnerPlace(bases_, error));
  EXPECT_EQ(error, FirstFolder().string() + " is a link, not a folder; " + Fallback() +
                       " is a link, not a folder");

  // A state folder others can change could have the fallback swapped under it.
  fs::remove(Fallback());
  chmod(bases_.stateHome.c_str(), 0777);
  EXPECT_FALSE(FindOwnerPlace(bases_, error));
  EXPECT_EQ(error, FirstFolder().string() + " is a link, not a folder; " + bases_.stateHome +
                       " is not the user's own");
}

TEST_F(OwnerPlaceTest, ALockThatIsALinkOrAFolderIsNamedAsTheLock) {
  std::string error;
  auto first = FindOwnerPlace(bases_, error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(first->folder, FirstFolder().string());
  EXPECT_EQ(first->refused, "");
  // Opening the lock through this link would create it at the link's target, outside the private
  // folder.
  fs::create_symlink("/nowhere", first->lockPath);
  EXPECT_FALSE(OwnerLock::TryTake(first->lockPath, error));
  EXPECT_EQ(error, "the one-owner lock " + first->lockPath + " is a link, not a file");
  // The folder itself is still private, but its lock path is unusable, so the search moves on and
  // passes the lock's message along as the reason.
  auto place = FindOwnerPlace(bases_, error);
  ASSERT_TRUE(place) << error;
  EXPECT_EQ(place->refused, "the one-owner lock " + first->lockPath + " is a link, not a file");
  EXPECT_EQ(place->folder, Fallback());

  fs::remove(first->lockPath);
  fs::create_directory(first->lockPath);
  EXPECT_FALSE(OwnerLock::TryTake(first->lockPath, error));
  EXPECT_EQ(error, "the one-owner lock " + first->lockPath + " is a folder, not a file");
  place = FindOwnerPlace(bases_, error);
  ASSERT_TRUE(place) << error;
  EXPECT_EQ(place->refused, "the one-owner lock " + first->lockPath + " is a folder, not a file");
}

TEST_F(OwnerPlaceTest, OneHolderOfTheLockAtATimeAndTheNextOneOnceItIsGone) {
  std::string error;
  auto place = FindOwnerPlace(error);
  ASSERT_TRUE(place) << error;
  auto first = OwnerLock::TryTake(place->lockPath, error);
  ASSERT_TRUE(first) << error;
  EXPECT_FALSE(OwnerLock::TryTake(place->lockPath, error));
  EXPECT_EQ(error, "");  // held, which is no error
  first.reset();
  EXPECT_TRUE(OwnerLock::TryTake(place->lockPath, error)) << error;
}

// Only the system folder's process is the service: a user's unit has a
// RUNTIME_DIRECTORY too.
TEST_F(OwnerPlaceTest, OnlyTheSystemFolderMakesTheProcessTheService) {
  const fs::path system = root_ / "run" / "quorix";
  fs::create_directories(system);
  fs::create_directories(root_ / "user" / "quorix");
  fs::create_directory_symlink(root_ / "run", root_ / "run-link");
  // Expected results are canonical because the temporary folder can itself be reached through a
  // link.
  const std::string real = fs::canonical(system).string();
  const struct {
    std::string runtimeDirectory;
    std::string serviceDir;
  } cases[] = {
      {"", ""},
      {system.string(), real},
      {(root_ / "user" / "quorix").string(), ""},
      {(root_ / "run-link" / "quorix").string(), real},
      {(root_ / "run" / "." / "quorix").string(), real},
      {(root_ / "run" / "missing").string(), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ServiceDirFor(c.runtimeDirectory, system.string()), c.serviceDir)
        << c.runtimeDirectory;
  }
  // A system folder reached through a link is the same folder.
  EXPECT_EQ(ServiceDirFor(system.string(), (root_ / "run-link" / "quorix").string()), real);
  // A system folder that does not exist matches nothing, even with a real runtime folder.
  EXPECT_EQ(ServiceDirFor(system.string(), (root_ / "missing").string()), "");
}

}  // namespace
}  // namespace quorix
