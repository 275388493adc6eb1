// A second start of the window beside an owner of the switch ports, over a real
// relay socket in a private temporary folder (no network socket is opened).
#include "app/second_start.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "net/relay_server.h"
#include "platform/clock.h"
#include "settings/settings.h"
#include "support/process_state_reset.h"
#include "support/queued_gui_dispatcher.h"
#include "support/recording_message_box_host.h"

namespace quorix {
namespace {

namespace fs = std::filesystem;

// Runs the window's start, ClaimEngine and then EndsBesideOwner, against a live owner, a listener
// that hangs up, a blocked lock folder or no owner, and checks the exit status and the boxes. The
// fixture points the environment at a fresh folder, so the places looked up there are private to
// the test. Each scene must be set before the claim, since the claim acts on the folders and
// sockets it finds. A live owner runs on a second thread of this same process, sharing the atomic
// stop flag and raise count with the test.
class SecondStart : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProcessState();
    std::string pattern = (fs::temp_directory_path() / "quorix-second-XXXXXX").string();
    // mkdtemp writes the real name over the six X characters in place, so it needs the string's
    // own buffer, and pattern holds the folder's path only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
    setenv("QUORIX_TEST_RUNDIR", (root_ / "run").c_str(), 1);
  }
  void TearDown() override {
    // The owner goes first: its thread still serves a socket inside the folder removed below, and
    // a joinable std::thread would end the program when destroyed.
    StopOwner();
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_STATE_HOME");
    unsetenv("QUORIX_TEST_RUNDIR");
    // With an error_code, remove_all reports a failed cleanup here instead of throwing out of the
    // teardown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // An owner of the given face, answering on a thread of its own (bounded).
  // service: in the service's runtime folder (made as systemd makes it).
  void StartOwner(OwnerFace face, const std::string& name, bool service = false) {
    std::string error;
    OwnerPlaceBases bases = OwnerPlaceBasesFromEnvironment();
    if (service) {
      bases.serviceDir = (root_ / "run" / "quorix").string();
      fs::create_directories(bases.serviceDir);
      // This sets mode 0750 outright, whatever umask create_directories worked under.
      fs::permissions(bases.serviceDir,
                      fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }
    auto place = FindOwnerPlace(bases, error);
    // A failed ASSERT returns from this helper only, not from the calling test. The thread is then
    // not started, which StopOwner copes with.
    ASSERT_TRUE(place) << error;
    auto lock = OwnerLock::TryTake(place->lockPath, error);
    ASSERT_TRUE(lock) << error;
    server_ = std::make_unique<RelayServer>(*place, std::move(lock), set_,
                                            OwnerIdentity{face, name}, SystemClock(), error);
    ASSERT_EQ(error, "");
    // Set before the thread starts, so the callback is never written while the loop may call it.
    // It runs on the loop's thread, hence the atomic counter.
    server_->onRaise = [this] { ++raises_; };
    loop_ = std::thread([this] {
      // An idle round waits at most 5 ms, so 2000 of them end the loop after about 10 seconds even
      // if nobody sets stop_.
      for (int round = 0; round < 2000 && !stop_; ++round) {
        std::vector<pollfd> fds;
        // The list is built anew each round, so a change in the server's descriptors after OnReady
        // is seen by the next poll.
        for (const auto& w : server_->Watches(false)) fds.push_back({w.fd, POLLIN, 0});
        // A timeout (0) and an error (-1) both lead back to the loop's head, where stop_ is read.
        // A stop is thus noticed within about one 5 ms wait.
        if (poll(fds.data(), fds.size(), 5) <= 0) continue;
        for (const pollfd& p : fds) {
          // poll may report a hangup or an error although only POLLIN was asked for; those are
          // handed on as well.
          if (p.revents != 0) server_->OnReady(p.fd, true, false);
        }
      }
    });
  }
  // The join comes before the reset because the loop uses server_ without a lock. A second call
  // does nothing more, so a test may stop the owner early and leave TearDown to call again. stop_
  // stays true, so a test can run one owner only.
  void StopOwner() {
    stop_ = true;
    if (loop_.joinable()) loop_.join();
    server_.reset();
  }

  fs::path root_;
  SocketSet set_{CurrentSettings()};
  std::unique_ptr<RelayServer> server_;
  std::thread loop_;
  std::atomic<bool> stop_{false};
  std::atomic<int> raises_{0};
  RecordingMessageBoxHost boxes_;
};

TEST_F(SecondStart, AWindowThereIsAskedToTheFrontAndThisOneEndsWithNoBox) {
  StartOwner(OwnerFace::Window, "quorix");
  OwnerClaim claim = ClaimEngine(RelayKind::Raise, "quorix");
  ASSERT_TRUE(claim.owner) << claim.error;
  // Neither 0 nor 1, so a status that was never written cannot pass for an expected one.
  int status = -1;
  EXPECT_TRUE(EndsBesideOwner(claim, status));
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(boxes_.shown.empty());
  // Once the owner's thread is joined no onRaise can still run, so the count read next is final.
  StopOwner();
  EXPECT_EQ(raises_.load(), 1);
}

TEST_F(SecondStart, ACommandThereIsNamedWithItsPidInABoxAndThisOneEnds) {
  StartOwner(OwnerFace::Command, "quorix-cli serve");
  OwnerClaim claim = ClaimEngine(RelayKind::Raise, "quorix");
  ASSERT_TRUE(claim.owner) << claim.error;
  int status = -1;
  EXPECT_TRUE(EndsBesideOwner(claim, status));
  EXPECT_EQ(status, 1);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  // The owner is a thread of this process, so its pid is getpid(): for 4242 the text has
  // "quorix-cli serve (pid 4242)".
  EXPECT_EQ(boxes_.shown[0].text,
            "The switches of this PC are served by quorix-cli serve (pid " +
                std::to_string(getpid()) +
                "), so the window cannot open beside it. End it, then start Quorix Management "
                "Utility again.");
  EXPECT_EQ(boxes_.shown[0].caption, "Quorix Management Utility");
}

TEST_F(SecondStart, TheServiceThereIsNamedWithHowToStopItAndThisOneEnds) {
  // Face and name are the same as for the plain command; only the folder differs. The service
  // wording expected below therefore comes from the place, not from the name the owner gives.
  StartOwner(OwnerFace::Command, "quorix-cli serve", true);
  OwnerClaim claim = ClaimEngine(RelayKind::Raise, "quorix");
  ASSERT_TRUE(claim.owner) << claim.error;
  ASSERT_TRUE(claim.place && claim.place->shared);
  // Its socket is its group's too.
  EXPECT_EQ(fs::status(claim.place->socketPath).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::group_write);
  int status = -1;
  EXPECT_TRUE(EndsBesideOwner(claim, status));
  EXPECT_EQ(status, 1);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text,
            "The switches of this PC are served by the quorix-serve service (pid " +
                std::to_string(getpid()) +
                "), so the window cannot open beside it. Stop the service (sudo systemctl stop "
                "quorix-serve), then start Quorix Management Utility again.");
}

TEST_F(SecondStart, WithNoOwnerThisStartOwnsThePortsAndGoesOn) {
  OwnerClaim claim = ClaimEngine(RelayKind::Raise, "quorix");
  ASSERT_TRUE(claim.lock) << claim.error;
  int status = -1;
  EXPECT_FALSE(EndsBesideOwner(claim, status));
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(SecondStart, AFirstPlaceRefusedIsSaidInABoxInTurnAndTheWindowOwnsFromTheFallback) {
  // Another user's link where the lock's folder belongs.
  fs::create_symlink("/nowhere", root_ / "quorix");
  // Holds posted work until RunPending. The box list being empty before that call and holding one
  // after it shows that the box is posted, not opened inside SayOwnerPlaceFallback.
  QueuedGuiDispatcher gui;
  OwnerClaim claim = ClaimEngine(RelayKind::Raise, "quorix");
  ASSERT_TRUE(claim.lock) << claim.error;
  int status = -1;
  EXPECT_FALSE(EndsBesideOwner(claim, status));
  SayOwnerPlaceFallback(claim);
  EXPECT_TRUE(boxes_.shown.empty());  // from the GUI loop, as the window's other boxes
  gui.RunPending();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  // The refused folder lies under XDG_RUNTIME_DIR and the fallback under XDG_STATE_HOME, whose
  // folder this test does not create beforehand.
  EXPECT_EQ(boxes_.shown[0].text, (root_ / "quorix").string() +
                                      " is a link, not a folder.\nThe one-owner lock is kept in " +
                                      (root_ / "state" / "quorix").string() + " instead.");
  EXPECT_EQ(boxes_.shown[0].caption, "Warning");
}

TEST_F(SecondStart, WithNoPlaceForTheLockTheWindowSaysWhyAndEnds) {
  fs::create_symlink("/nowhere", root_ / "quorix");
  // create_symlink makes no parent folders, so state must exist before the second link can be put
  // in it.
  fs::create_directory(root_ / "state");
  fs::create_symlink("/nowhere", root_ / "state" / "quorix");
  OwnerClaim claim = ClaimEngine(RelayKind::Raise, "quorix");
  ASSERT_FALSE(claim.lock);
  int status = -1;
  EXPECT_TRUE(EndsBesideOwner(claim, status));
  EXPECT_EQ(status, 1);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  // Both refusals are given, joined by "; " in the order the places are tried.
  EXPECT_EQ(boxes_.shown[0].text,
            (root_ / "quorix").string() + " is a link, not a folder; " +
                (root_ / "state" / "quorix").string() +
                " is a link, not a folder\nThe switch ports are not bound without the one-owner "
                "lock.\nThe program ends.");
}

TEST_F(SecondStart, AnOwnerThatDoesNotAnswerIsNamedInTheBox) {
  // Filled by hand, without ClaimEngine: busy and holder alone must lead to this box, and no
  // silent owner has to be waited for.
  OwnerClaim claim;
  claim.busy = true;
  claim.holder = LockHolder{"quorix-cli poll", static_cast<uint32_t>(getpid())};
  int status = -1;
  EXPECT_TRUE(EndsBesideOwner(claim, status));
  EXPECT_EQ(status, 1);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Another process (quorix-cli poll, pid " +
                                      std::to_string(getpid()) +
                                      ") holds the switch ports of this PC and does not answer. "
                                      "Start the window again once it is done.");
}

// A service that closes on every client before its welcome, as one that stops
// or restarts does (or one that refuses a peer past its folder's mode).
class ClosingService {
 public:
  ClosingService(const fs::path& folder, const std::string& socketPath) {
    // bind creates the socket file but not its folder, so the folder has to be there first.
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // The type has to match the client's, as a Unix socket refuses a connect from another type.
    fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the last byte is left out of the copy, so the path always ends
    // in a null.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // The chain stops at the first failing call. The result is kept for ok(), which the tests
    // check before they claim.
    ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          listen(fd_, 8) == 0;
    // Started even after a failure: poll skips a negative descriptor and just times out, and the
    // destructor can join without a check.
    loop_ = std::thread([this] {
      for (int round = 0; round < 2000 && !stop_; ++round) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 5) <= 0) continue;
        const int client = accept(fd_, nullptr, nullptr);
        if (client >= 0) close(client);
      }
    });
  }
  ~ClosingService() {
    stop_ = true;
    // Joined before the close, so the loop never polls a descriptor that is already closed.
    loop_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return ok_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread loop_;
};

TEST_F(SecondStart, AServiceClosingOnAMemberLetsTheWindowOwnItsUsersPlace) {
  std::string error;
  // Only asks for the socket path at which the claim will look for the service, so that the
  // listener can be bound there.
  auto system = SystemOwnerPlace(OwnerPlaceBasesFromEnvironment(), error);
  ASSERT_TRUE(system) << error;
  ClosingService service(root_ / "run" / "quorix", system->socketPath);
  ASSERT_TRUE(service.ok()) << std::strerror(errno);
  // The folder is this process's group: a member, never told to join.
  OwnerClaim claim = ClaimEngine(RelayKind::Raise, "quorix");
  EXPECT_FALSE(claim.notInGroup) << claim.error;
  ASSERT_TRUE(claim.lock) << claim.error;
  ASSERT_TRUE(claim.place);
  // Not shared, and under XDG_RUNTIME_DIR: the claim has passed over the service's folder and
  // taken the user's own.
  EXPECT_FALSE(claim.place->shared);
  EXPECT_EQ(claim.place->folder, (root_ / "quorix").string());
  int status = -1;
  EXPECT_FALSE(EndsBesideOwner(claim, status));
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(SecondStart, AServiceClosingOnAnOutsiderTellsHowToJoinItsGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the folder another group needs root";
  std::string error;
  auto system = SystemOwnerPlace(OwnerPlaceBasesFromEnvironment(), error);
  ASSERT_TRUE(system) << error;
  ClosingService service(root_ / "run" / "quorix", system->socketPath);
  ASSERT_TRUE(service.ok()) << std::strerror(errno);
  // A group this process is not in (root past the folder's mode).
  const gid_t other = 61977;
  // Done after the service has made its folder and before the claim, which judges membership by
  // the folder's group.
  ASSERT_EQ(chown((root_ / "run" / "quorix").c_str(), 0, other), 0) << std::strerror(errno);
  // Guards the premise: were this process in group 61977 by chance, the claim would take the
  // member's path of the test above.
  ASSERT_FALSE(InFolderGroup((root_ / "run" / "quorix").string()));
  OwnerClaim claim = ClaimEngine(RelayKind::Raise, "quorix");
  EXPECT_TRUE(claim.notInGroup) << claim.error;
  EXPECT_FALSE(claim.lock);
  int status = -1;
  EXPECT_TRUE(EndsBesideOwner(claim, status));
  EXPECT_EQ(status, 1);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text,
            "The switch ports of this PC are served by the quorix-serve service to the members of "
            "the group 61977, and this user is not one. To join it: sudo adduser $USER 61977, "
            "then log out and in again.");
}

}  // namespace
}  // namespace quorix
