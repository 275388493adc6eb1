/*
 * Drives the loading and saving of the Monitor List against real files in a scratch folder, then
 * checks return codes, message boxes, list cells and raw file bytes. Input is built as byte
 * records independent of the in-memory struct, passed through the load functions into the shared
 * monitor table and list, and read back from either side. Saving depends on state that loading and
 * earlier saves leave behind, namely what the window last knew of the file on disk, so the order
 * of calls within a test matters. Message and dialog answers are queued before the call that
 * consumes them.
 */
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "devices/monitor_file.h"
#include "devices/process_state.h"
#include "devices_fixture.h"
#include "platform/file_lock.h"
#include "support/recording_file_dialog_host.h"

namespace quorix::test {
namespace {

class MonitorFileTest : public DevicesTest {
 protected:
  // A record as a file holds it, little-endian, built field by field.
  static std::vector<uint8_t> FileRecord(int n, int32_t notAliveLogged, uint32_t answered = 0) {
    std::vector<uint8_t> rec(kRecordBytes);
    ByteWriter w(rec);
    w.le32(kProtocolId);
    // Pads with zeros up to the field's width. The text must not be longer than the width, because
    // the unsigned subtraction would wrap; a text of exactly that width would leave no terminator.
    auto text = [&](std::string_view t, size_t width) {
      w.text(t);
      w.zeros(width - t.size());
    };
    text(MacText(n), 16);
    text("QV_ln8_p", 41);
    text("sw" + std::to_string(n), 21);
    text("rack", 31);
    text("", 6);
    text(IpText(n), 20);
    text("255.255.255.0", 20);
    text("", 20);
    text("secret", 21);
    text("", 24);
    // The address is stored twice, as text above and as a number here. Tests that patch the text
    // at offset 119 leave this number unchanged.
    w.le32(Ip(n));
    w.zeros(8);
    w.le32(0xFFFFFFFF);  // groupInterval -1
    w.zeros(4);
    // Deliberately stale liveness values: a start load has to replace the 2 and the 7 with 0,
    // which zeros in the record could not show.
    w.le32(2);  // aliveState
    w.le32(7);  // missedPolls
    w.le32(static_cast<uint32_t>(notAliveLogged));
    w.le32(answered);
    EXPECT_TRUE(w.ok());
    return rec;
  }
  static std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }

  // GoogleTest builds a new fixture object for each test, so files and recorded dialogs do not
  // carry over from one test to the next.
  CfgFolder cfg_;
  RecordingFileDialogHost dialogs_;
};

TEST_F(MonitorFileTest, StartLoadShowsRecordsInFileOrderAndResetsLiveness) {
  CfgFolder::Write(cfg_.cfg() / "monitor.cfg",
                   Join({FileRecord(3, 1), FileRecord(1, 0), FileRecord(2, -1)}));
  LoadMonitorFileAtStart();
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(Column(monitor_, kMonIp),
            (std::vector<std::string>{"10.0.0.3", "10.0.0.1", "10.0.0.2"}));
  // The icon follows the stored notAliveLogged: 1 in the first record gives the not-alive image, 0
  // in the second gives none.
  EXPECT_EQ(monitor_.GetItemImage(0), kImageNotAlive);
  EXPECT_EQ(monitor_.GetItemImage(1), -1);
  const DeviceRecord& r = MonitorTable().slot[1];
  // Slot 1 came from a record with notAliveLogged 0, aliveState 2, missedPolls 7 and answered 0,
  // so all four values checked here differ from the file.
  EXPECT_EQ(r.notAliveLogged, -1);
  EXPECT_EQ(r.aliveState, 0u);
  EXPECT_EQ(r.missedPolls, 0u);
  EXPECT_EQ(r.answered, 1u);
  EXPECT_EQ(Cell(monitor_, 1, kMonProduct), "QV-ln8/p");
}

TEST_F(MonitorFileTest, LengthNotAMultipleOfTheRecordIsAConfigFileError) {
  auto bytes = Join({FileRecord(1, -1), FileRecord(2, -1), FileRecord(3, -1)});
  // One stray byte after three whole records spoils the entire file: the whole records before it
  // are not taken either.
  bytes.push_back(0);
  CfgFolder::Write(cfg_.cfg() / "monitor.cfg", bytes);
  LoadMonitorFileAtStart();
  ASSERT_EQ(Texts(), std::vector<std::string>{"Config File Error"});
  EXPECT_EQ(boxes_.shown[0].caption, "Error");
  EXPECT_EQ(boxes_.shown[0].icon, BoxIcon::Error);
  EXPECT_EQ(monitor_.GetItemCount(), 0);
  EXPECT_EQ(MonitorTable().slot[0].ipAddress, 0u);

  Monitored(9);
  // Adding reports bad length as -1, distinct from 0 for nothing added, and leaves the existing
  // row alone.
  EXPECT_EQ(AddMonitorRecords(bytes), -1);
  EXPECT_EQ(monitor_.GetItemCount(), 1);
}

TEST_F(MonitorFileTest, MissingFileAtStartIsAnEmptyListWithoutMessage) {
  LoadMonitorFileAtStart();
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(monitor_.GetItemCount(), 0);
}

// A monitor.cfg that is there but cannot be read would start an empty list in
// silence, and the next "Monitor save" would replace the switches it holds.
TEST_F(MonitorFileTest, UnreadableFileAtStartIsSaidWithPathAndReason) {
  const std::filesystem::path file = cfg_.cfg() / "monitor.cfg";
  // A failed ASSERT leaves just this lambda, which protects the access to shown[0] but lets the
  // calling test go on.
  auto expectBox = [&](const std::string& reason) {
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text,
              "Cannot read " + file.string() + ": " + reason + "\nThe Monitor List starts empty.");
    EXPECT_EQ(boxes_.shown[0].caption, "Error");
    EXPECT_EQ(boxes_.shown[0].icon, BoxIcon::Error);
    EXPECT_EQ(boxes_.shown[0].owner, &window_);
    EXPECT_EQ(monitor_.GetItemCount(), 0);
  };
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* reason;
  } cases[] = {
      {"folder", [&] { std::filesystem::create_directory(file); }, "Is a directory"},
      {"fifo", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    boxes_.shown.clear();
    LoadMonitorFileAtStart();
    expectBox(c.reason);
    // All cases share one path, so it must be free again before the next one; remove takes the
    // empty folder as well as the FIFO.
    std::filesystem::remove(file);
  }

  // No read permission: root reads anyway, so the load runs as nobody then.
  CfgFolder::Write(file, FileRecord(1, -1));
  std::filesystem::permissions(file, std::filesystem::perms::owner_write);
  if (geteuid() != 0) {
    boxes_.shown.clear();
    LoadMonitorFileAtStart();
    expectBox("Permission denied");
    return;
  }
  // Reaching the file takes search permission on each folder above it, so that the refusal comes
  // from the file itself. The walk ends at the parent of root(), which requires cfg() to lie at or
  // below root().
  for (std::filesystem::path p = cfg_.cfg(); p != cfg_.root().parent_path(); p = p.parent_path())
    std::filesystem::permissions(p, std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
  // Writable for nobody too, so that it stays the folder in use.
  std::filesystem::permissions(cfg_.cfg(), std::filesystem::perms::others_all,
                               std::filesystem::perm_options::add);
  auto asNobody = [&] {
    // Groups go first, since after setuid the process may no longer change them. Exit code 2 marks
    // a failed drop and fails the expectation of 0 below.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    boxes_.shown.clear();
    LoadMonitorFileAtStart();
    expectBox("Permission denied");
    // Failures recorded in the child process do not reach the parent, so the exit code has to
    // carry them.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  };
  // The statement runs in a child process, so this one stays root for the tests that follow.
  EXPECT_EXIT(asNobody(), ::testing::ExitedWithCode(0), "");
}

TEST_F(MonitorFileTest, SavedFileHoldsEveryRecordButNeverAPassword) {
  Monitored(1);
  Monitored(2);
  CopyField(MonitorTable().slot[0].password, "secret");
  MonitorTable().slot[1].missedPolls = 2;
  ASSERT_EQ(SaveMonitorFile(), 0);
  auto file = CfgFolder::Read(cfg_.cfg() / "monitor.cfg");
  ASSERT_EQ(file.size(), 2 * kRecordBytes);
  for (size_t rec = 0; rec < 2; ++rec) {
    // Bytes 179 to 199 are the 21-byte password field.
    for (size_t b = 179; b < 200; ++b) EXPECT_EQ(file[rec * kRecordBytes + b], 0) << rec << b;
  }
  // The second record is compared whole because no password was set in it; the first would differ
  // from memory in that field. It also shows that missedPolls is saved as it stands, the reset
  // being part of loading.
  DeviceRecord expected = MonitorTable().slot[1];
  EXPECT_EQ(std::memcmp(file.data() + kRecordBytes, &expected, kRecordBytes), 0);
  EXPECT_STREQ(MonitorTable().slot[0].password, "secret");  // memory keeps it

  // An empty list saves an empty file; the next start shows nothing, silently.
  monitor_.DeleteAllItems();
  ASSERT_EQ(SaveMonitorFile(), 0);
  EXPECT_TRUE(CfgFolder::Read(cfg_.cfg() / "monitor.cfg").empty());
}

TEST_F(MonitorFileTest, SavingOverAFileAnotherProgramChangedAsksFirst) {
  const std::filesystem::path file = cfg_.cfg() / "monitor.cfg";
  const auto three = Join({FileRecord(1, -1), FileRecord(2, -1), FileRecord(3, -1)});
  CfgFolder::Write(file, three);
  LoadMonitorFileAtStart();
  // Taken before the file changes, as the expected result of the confirmed save. The bytes of
  // three would not do, since loading resets liveness, for example aliveState from 2 to 0.
  const std::vector<uint8_t> listed = MonitorFileBytes();
  // A command line adds a fourth switch while the window runs.
  const auto four = Join({three, FileRecord(4, -1)});
  CfgFolder::Write(file, four);
  const std::string question =
      file.string() +
      "\nAnother program changed this file since the Monitor List was read from it.\n"
      "Save the Monitor List over it? Cancel keeps the file; \"Monitor load\" adds its switches "
      "to the list.";
  auto expectQuestion = [&] {
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, question);
    EXPECT_EQ(boxes_.shown[0].caption, "Warning");
    EXPECT_EQ(boxes_.shown[0].buttons, BoxButtons::OkCancel);
    // Clearing here lets each question be counted alone and makes the later checks for an empty
    // list of boxes meaningful.
    boxes_.shown.clear();
  };

  boxes_.answers = {kIdCancel};
  // 1 means the user cancelled, as against 0 for saved and -1 for failed.
  EXPECT_EQ(SaveMonitorFile(), 1);
  expectQuestion();
  EXPECT_EQ(CfgFolder::Read(file), four);

  boxes_.answers = {kIdOk};
  EXPECT_EQ(SaveMonitorFile(), 0);
  expectQuestion();
  EXPECT_EQ(CfgFolder::Read(file), listed);

  // The file as the window wrote it, or gone: saved without a question.
  Monitored(5);
  EXPECT_EQ(SaveMonitorFile(), 0);
  std::filesystem::remove(file);
  EXPECT_EQ(SaveMonitorFile(), 0);
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(CfgFolder::Read(file), MonitorFileBytes());

  // "Monitor save as" onto monitor.cfg itself counts as the window's own write.
  CfgFolder::Write(file, four);
  dialogs_.answers = {file.string()};
  EXPECT_EQ(SaveMonitorFileAs(), 0);
  EXPECT_EQ(SaveMonitorFile(), 0);
  EXPECT_TRUE(boxes_.shown.empty());

  // No file at start, one made since: asked too.
  MonitorFileAsKnown() = MonitorFileState{};
  boxes_.answers = {kIdCancel};
  EXPECT_EQ(SaveMonitorFile(), 1);
  expectQuestion();
}

TEST_F(MonitorFileTest, FailedSaveKeepsTheOldFileAndSaysSo) {
  Monitored(1);
  ASSERT_EQ(SaveMonitorFile(), 0);
  auto old = CfgFolder::Read(cfg_.cfg() / "monitor.cfg");
  Monitored(2);
  // Replaces the folder's mode with read and search, so nothing can be created or renamed in it.
  // The save is expected to fail although monitor.cfg already exists.
  std::filesystem::permissions(
      cfg_.cfg(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  bool writable = access(cfg_.cfg().c_str(), W_OK) == 0;  // root ignores permissions
  if (!writable) {
    EXPECT_EQ(SaveMonitorFile(), -1);
    EXPECT_EQ(CfgFolder::Read(cfg_.cfg() / "monitor.cfg"), old);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].caption, "Error");
  }
  // Write permission must come back before the fixture can clean up the folder.
  std::filesystem::permissions(cfg_.cfg(), std::filesystem::perms::owner_all);
  // A path in a folder that does not exist fails for root too.
  dialogs_.answers = {(cfg_.root() / "no-such-folder" / "x.cfg").string()};
  EXPECT_EQ(SaveMonitorFileAs(), -1);
  // rfind with position 0 tests for a prefix; the rest of the message varies.
  EXPECT_EQ(Texts().back().rfind("Monitor save fail", 0), 0u);
}

// "Monitor save as" leaves nothing beside the file the user chose; its lock is the
// one quorix-cli monitor-file add and remove take on that file, however its path
// is spelled, and a save under another's lock fails and says so.
TEST_F(MonitorFileTest, SaveAsLeavesOnlyTheFileAndKeepsToTheFilesLock) {
  Monitored(1);
  const std::filesystem::path chosen = cfg_.root() / "chosen";
  std::filesystem::create_directory(chosen);
  dialogs_.answers = {(chosen / "mine.cfg").string()};
  ASSERT_EQ(SaveMonitorFileAs(), 0);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(chosen))
    left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"mine.cfg"});

  std::filesystem::create_directory_symlink(chosen, cfg_.root() / "alias");
  const std::vector<uint8_t> saved = CfgFolder::Read(chosen / "mine.cfg");
  // Makes the list differ from the saved file, so a write that slipped past the lock would show in
  // the comparison below.
  Monitored(2);
  {
    // The lock is taken through the symlink and the save uses the real path, so both spellings
    // must resolve to the same lock. It is released at the end of this block, which lets the save
    // after it succeed.
    ScopedFileLock other((cfg_.root() / "alias" / "mine.cfg").string(), std::chrono::seconds(0));
    ASSERT_TRUE(other.held()) << other.reason();
    dialogs_.answers = {(chosen / "mine.cfg").string()};
    EXPECT_EQ(SaveMonitorFileAs(), -1);
    EXPECT_EQ(Texts().back(), std::string(kMonitorSaveFail) + ": " +
                                  (chosen / "mine.cfg").string() +
                                  ": another program is changing it");
    EXPECT_EQ(CfgFolder::Read(chosen / "mine.cfg"), saved);
  }
  dialogs_.answers = {(chosen / "mine.cfg").string()};
  EXPECT_EQ(SaveMonitorFileAs(), 0);
  EXPECT_EQ(CfgFolder::Read(chosen / "mine.cfg"), MonitorFileBytes());
}

TEST_F(MonitorFileTest, SaveAsAndLoadUseTheirDialogsAndLoadAddsWithChecks) {
  Monitored(1);
  Monitored(2);
  auto path = (cfg_.root() / "mine.cfg").string();
  dialogs_.answers = {path};
  ASSERT_EQ(SaveMonitorFileAs(), 0);
  ASSERT_EQ(dialogs_.requests.size(), 1u);
  const FileDialogRequest& save = dialogs_.requests[0];
  EXPECT_EQ(save.kind, FileDialogKind::Save);
  EXPECT_EQ(save.filter, "config File (*.cfg)|*.cfg||");
  EXPECT_EQ(save.initialName, "*.cfg");
  EXPECT_EQ(save.defaultExtension, "Default.cfg");
  EXPECT_TRUE(save.confirmOverwrite);
  EXPECT_EQ(save.owner, nullptr);

  // Loading the file just saved adds nothing: one duplicate message per switch.
  dialogs_.answers = {path};
  LoadMonitorFile();
  const FileDialogRequest& open = dialogs_.requests[1];
  EXPECT_EQ(open.kind, FileDialogKind::Open);
  EXPECT_EQ(open.initialName, "monitor.cfg");
  EXPECT_EQ(open.defaultExtension, "*.cfg");
  EXPECT_TRUE(open.mustExist);
  // These switches match in both IP and MAC, yet each gives a single message, the one about the
  // IP.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Duplicate ip in monitor list",
                                               "Duplicate ip in monitor list"}));
  EXPECT_EQ(boxes_.shown[0].caption, "Warning");
  EXPECT_EQ(monitor_.GetItemCount(), 2);

  // Same MAC under another address; a new switch keeps its stored icon state.
  auto moved = FileRecord(1, -1);
  std::memcpy(moved.data() + 119, "10.0.0.99\0", 10);
  boxes_.shown.clear();
  EXPECT_EQ(AddMonitorRecords(Join({moved, FileRecord(5, 1)})), 1);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Duplicate device in monitor list"});
  EXPECT_EQ(Cell(monitor_, 2, kMonIp), "10.0.0.5");
  EXPECT_EQ(monitor_.GetItemImage(2), kImageNotAlive);
  EXPECT_EQ(MonitorTable().slot[2].answered, 1u);

  dialogs_.answers = {std::nullopt};
  LoadMonitorFile();  // cancelled
  dialogs_.answers = {(cfg_.root() / "missing.cfg").string()};
  LoadMonitorFile();  // cannot be opened: silent
  // The one box is still the duplicate-device message from above.
  EXPECT_EQ(boxes_.shown.size(), 1u);

  // A FIFO (or a folder) is not a Monitor List file: nothing is read, nothing
  // blocks, nothing is added.
  const std::string fifo = (cfg_.root() / "pipe.cfg").string();
  // Opening a FIFO for reading normally waits for a writer, so a load that did not check the file
  // type would hang here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int rows = monitor_.GetItemCount();
  dialogs_.answers = {fifo};
  LoadMonitorFile();
  dialogs_.answers = {cfg_.root().string()};
  LoadMonitorFile();
  EXPECT_EQ(monitor_.GetItemCount(), rows);
  EXPECT_EQ(boxes_.shown.size(), 1u);
}

TEST_F(MonitorFileTest, AtMost256RecordsAreReadAndAFullListRefusesMore) {
  std::vector<uint8_t> bytes;
  for (int n = 0; n < 300; ++n) {
    auto rec = FileRecord(n % 256, -1);
    rec[4 + 9] = static_cast<uint8_t>('a' + n / 256);  // distinct MAC texts past 255
    std::string ip = "10.1." + std::to_string(n / 256) + "." + std::to_string(n % 256);
    std::memset(rec.data() + 119, 0, 20);
    std::memcpy(rec.data() + 119, ip.data(), ip.size());
    bytes.insert(bytes.end(), rec.begin(), rec.end());
  }
  // Of the 300 distinct records the first 256 fill the table; the other 44 are left out of the
  // count.
  EXPECT_EQ(LoadMonitorRecordsAtStart(bytes), 256);
  EXPECT_EQ(monitor_.GetItemCount(), 256);
  boxes_.shown.clear();
  // A full list returns 0, not the -1 of malformed input.
  EXPECT_EQ(AddMonitorRecords(FileRecord(200, -1)), 0);  // ip 10.0.0.200 is new, but no room
  EXPECT_EQ(Texts(), std::vector<std::string>{"out of 256 device in monitor list"});
}

TEST_F(MonitorFileTest, UnterminatedTextFieldsAreCutInsideTheirField) {
  auto rec = FileRecord(1, -1);
  // Fills all 21 bytes, so a read that looked for a terminator would run on into the location
  // text. The last byte is given up for the terminator, leaving 20 characters; the 16-byte macText
  // likewise leaves 15.
  std::memset(rec.data() + 61, 'S', 21);  // systemName without a terminator
  std::memset(rec.data() + 4, 'f', 16);   // macText too
  EXPECT_EQ(LoadMonitorRecordsAtStart(rec), 1);
  EXPECT_EQ(Cell(monitor_, 0, kMonSystemName), std::string(20, 'S'));
  EXPECT_EQ(Cell(monitor_, 0, kMonMac), std::string(15, 'f'));
}

}  // namespace
}  // namespace quorix::test
