// The Monitor List file through the command line's readers: records as stored,
// written back byte for byte, passwords never written.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "cli/commands.h"
#include "devices/monitor_file.h"
#include "protocol/bytes.h"

namespace quorix {
namespace {

// Checks Monitor List files byte for byte, and the messages about files that cannot be used. Raw
// records first go through ReadMonitorRecords and back through MonitorFileBytesOf; then
// ReadMonitorList meets a series of good and bad things at one path and must give a status and a
// reason. The remaining tests run the monitor-file command through MonitorFileCommand, which
// captures both output streams. Tests that use a folder of their own empty it first, so leftovers
// of an earlier run cannot change the result.
TEST(CliMonitorFile, RecordsReadAndWrittenBackByteForByte) {
  std::vector<uint8_t> bytes(2 * kRecordBytes);
  // The cast keeps the low 8 bits, and the values repeat only after 256 bytes. A record is 292
  // bytes, so the two records differ, and a field that is lost, moved or cleared shows up in the
  // comparison.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  // Each record's texts end inside their fields, as the window writes them.
  for (size_t r = 0; r < 2; ++r) {
    DeviceRecord rec;
    // Copied out and back with memcpy, since the byte buffer is not a DeviceRecord and need not be
    // aligned for one.
    std::memcpy(&rec, bytes.data() + r * kRecordBytes, sizeof rec);
    CopyField(rec.macText, "02510a4d0101");
    CopyField(rec.ipText, "10.77.1.1");
    // Only the first byte is cleared: the text is empty, but the pattern behind it stays, so the
    // round trip must also keep bytes after a text's end.
    for (char* f : {rec.productName, rec.systemName, rec.location, rec.groupIntervalText,
                    rec.maskText, rec.gatewayText, rec.newPassword})
      f[0] = 0;
    rec.productName[40] = rec.systemName[20] = rec.location[30] = rec.groupIntervalText[5] = 0;
    rec.maskText[19] = rec.gatewayText[19] = rec.newPassword[23] = rec.password[20] = 0;
    // The writer puts out zeros for this field, so the input must hold zeros too or the comparison
    // below would fail.
    std::memset(rec.password, 0, sizeof rec.password);
    std::memcpy(bytes.data() + r * kRecordBytes, &rec, sizeof rec);
  }
  auto path = std::filesystem::temp_directory_path() / "quorix-cli-monitor-test.cfg";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  auto records = ReadMonitorRecords(path.string());
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ(MonitorFileBytesOf(*records), bytes);

  // A password in memory is never written.
  (*records)[0].password[0] = 'x';
  // The expected bytes are unchanged: the 'x' set in memory must come out as the zero that was
  // read.
  EXPECT_EQ(MonitorFileBytesOf(*records), bytes);

  // Appending makes 2 * 292 + 1 = 585 bytes; one stray byte refuses the whole file, not just its
  // tail.
  std::ofstream(path, std::ios::binary | std::ios::app) << "x";
  EXPECT_FALSE(ReadMonitorRecords(path.string())) << "not whole records";
  std::filesystem::remove(path);
  EXPECT_FALSE(ReadMonitorRecords(path.string()));
}

// What a watcher of the file (serve) is told: records, nothing there, or why
// the file is no Monitor List; never more than one byte past 256 records read.
TEST(CliMonitorFile, AWatchersReadingRefusesWhatIsNoMonitorListAndSaysWhy) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "quorix-cli-monitor-list-test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path path = dir / "monitor.cfg";
  // bytes is captured by value because the parameter is gone once sized returns, while path
  // outlives all the cases and can be held by reference.
  auto sized = [&](uintmax_t bytes) {
    return [&path, bytes] {
      // resize_file needs an existing file; the temporary stream creates it and closes it before
      // the next line.
      std::ofstream(path, std::ios::binary).put('\0');
      fs::resize_file(path, bytes);  // sparse: no block of it on disk
    };
  };
  // The 2 GiB size is rounded down to whole records, 2147483632 bytes, so the length is the only
  // reason to refuse it. The link's target is relative to its own folder, which makes it point to
  // itself.
  struct Case {
    const char* what;
    std::function<void()> make;
    MonitorListStatus status;
    size_t records;
    const char* reason;
  } cases[] = {
      {"no file", [] {}, MonitorListStatus::Missing, 0, "No such file or directory"},
      {"empty", sized(0), MonitorListStatus::Ok, 0, ""},
      {"two records", sized(2 * kRecordBytes), MonitorListStatus::Ok, 2, ""},
      {"256 records", sized(kMaxMonitorFileBytes), MonitorListStatus::Ok, 256, ""},
      {"257 records", sized(kMaxMonitorFileBytes + kRecordBytes), MonitorListStatus::Refused, 0,
       "longer than 256 records"},
      {"2 GiB of zeros", sized((uintmax_t{2} << 30) / kRecordBytes * kRecordBytes),
       MonitorListStatus::Refused, 0, "longer than 256 records"},
      {"a record and a byte", sized(kRecordBytes + 1), MonitorListStatus::Refused, 0,
       "Config File Error: not whole records of 292 bytes"},
      {"a link to itself", [&] { fs::create_symlink("monitor.cfg", path); },
       MonitorListStatus::Refused, 0, "Too many levels of symbolic links"},
      {"a folder", [&] { fs::create_directory(path); }, MonitorListStatus::Refused, 0,
       "Is a directory"},
  };
  for (const Case& c : cases) {
    // The previous case may have left a file, a link or a folder here. remove_all takes away each
    // of them, and a link itself instead of following it.
    fs::remove_all(path);
    c.make();
    MonitorListReading r = ReadMonitorList(path.string());
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.records.size(), c.records) << c.what;
    EXPECT_EQ(r.reason, c.reason) << c.what;
  }
  fs::remove_all(dir);
}

struct Ran {
  int status;
  std::string out, err;
};

Ran MonitorFileCommand(std::vector<std::string> words) {
  // Must come before the pointers are collected: inserting at the front moves the strings. The
  // name takes the place of argv[0].
  words.insert(words.begin(), "monitor-file");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  auto* oldOut = std::cout.rdbuf(out.rdbuf());
  auto* oldErr = std::cerr.rdbuf(err.rdbuf());
  const int status = cli::RunMonitorFile(static_cast<int>(words.size()), argv.data());
  // The global streams get their buffers back before the local ones are destroyed.
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  return {status, out.str(), err.str()};
}

// Until a switch added by hand answered, its record holds zeros where the
// switch's values go: they are shown as not known, and the file stays the
// window's record byte for byte.
TEST(CliMonitorFile, AHandAddedSwitchShowsNoValuesUntilItAnswered) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "quorix-cli-hand-added-test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string file = (dir / "list.cfg").string();
  ASSERT_EQ(MonitorFileCommand({"add", file, "10.77.1.2"}).status, 0);

  // Built from plain offsets instead of DeviceRecord, so a change in the struct's layout cannot
  // shift the expected bytes along with the written ones.
  std::vector<uint8_t> record(kRecordBytes, 0);
  const uint32_t signature = kHandAddedSignature, ip = 0x0A4D0102;
  // Written as four 0xFF bytes at offset 252, the only part of the expected record after the
  // address that is not zero.
  const int32_t notAliveLogged = -1;
  std::memcpy(&record[0], &signature, 4);
  // Nine characters without a terminator; the zero after them comes from the fill above.
  std::memcpy(&record[119], "10.77.1.2", 9);
  std::memcpy(&record[224], &ip, 4);
  std::memcpy(&record[252], &notAliveLogged, 4);
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), record);

  // Export without --format writes JSON. There an unknown text is an empty string and the other
  // unknown values are null.
  Ran json = MonitorFileCommand({"export", file});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out, R"([
  {
    "mac": "",
    "ip": "10.77.1.2",
    "version": null,
    "product": "",
    "system_name": "",
    "ip_mode": null,
    "location": "",
    "mask": "",
    "gateway": "",
    "group_interval": null,
    "revision": null,
    "loader_mode": null
  }
]
)");
  // CSV has no null, so both kinds of unknown value become empty fields.
  EXPECT_EQ(MonitorFileCommand({"export", file, "--format", "csv", "--no-header"}).out,
            ",10.77.1.2,,,,,,,,,,\r\n");
  // Without a heading the two empty columns have no width; what remains is their two-space gaps,
  // four spaces before the address.
  EXPECT_EQ(
      MonitorFileCommand({"show", file, "--no-header", "--fields", "version,revision,ip"}).out,
      "    10.77.1.2\n");
  fs::remove_all(dir);
}

// The command line says what is wrong with a file it cannot use, and how to make one.
TEST(CliMonitorFile, AFileThatCannotBeUsedIsSaidWhyWithHowToMakeOne) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "quorix-cli-monitor-errors-test";
  fs::remove_all(dir);
  fs::create_directories(dir / "folder.cfg");
  // These 31 bytes are fewer than one record, and the expected message states that count.
  std::ofstream(dir / "notes.cfg") << "switches: 10.77.1.1, 10.77.1.2\n";
  struct Case {
    std::string name, error;
  } cases[] = {
      {"missing.cfg", "no Monitor List file: FILE does not exist"},
      {"folder.cfg", "cannot read the Monitor List file FILE: Is a directory"},
      {"notes.cfg",
       "FILE is not a Monitor List file: its 31 bytes are not whole records of 292 bytes"},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / c.name).string();
    std::string error = c.error;
    // The path is known only at run time, so it replaces the placeholder, whose length is the 4.
    // Each expected text contains FILE once; find must succeed here.
    error.replace(error.find("FILE"), 4, path);
    for (const char* action : {"show", "remove"}) {
      std::vector<std::string> words = {action, path};
      // Remove gets an address to work on, so that the file is the only thing left to refuse.
      if (std::string(action) == "remove") words.push_back("10.77.1.1");
      Ran r = MonitorFileCommand(words);
      EXPECT_EQ(r.status, 2) << action << " " << c.name;
      // The whole text is compared: the reason, then the advice, which repeats the path so that
      // the command can be copied.
      EXPECT_EQ(r.err, "quorix-cli: " + error +
                           "\nMake one with the window's File > \"Monitor save\", or with: "
                           "quorix-cli monitor-file add " +
                           path + " IP...\n")
          << action;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quorix
