// The command line in a terminal: tables that fit its width, the short and
// peer-named options, options before the command, one line for a bad option.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/table_width.h"
#include "devices/monitor_file.h"
#include "protocol/bytes.h"

namespace quorix::cli {
namespace {

// Runs commands inside the test process and compares their exit status and text with what a
// terminal user should see. RunCommand lends std::cout and std::cerr its own buffers, calls a
// command's entry function and returns an Outcome. FittedTable writes a file of two switches and
// sets COLUMNS, so table tests have known contents and a known width. Other tests call the width,
// parsing and leading-option functions directly. Stream buffers and COLUMNS belong to the whole
// process, so the first are put back after a run and the second is cleared after each table test.
struct Outcome {
  int status;
  std::string out, err;
};

// words is taken by value because argv points into its strings and needs writable characters; they
// must stay unchanged until run returns. The closing null is not counted in argc.
Outcome RunCommand(int (*run)(int, char**), std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  auto* oldOut = std::cout.rdbuf(out.rdbuf());
  auto* oldErr = std::cerr.rdbuf(err.rdbuf());
  const int status = run(static_cast<int>(words.size()), argv.data());
  // The old buffers go back before out and err are destroyed on return; the global streams would
  // otherwise write to dead buffers.
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  return {status, out.str(), err.str()};
}

// Splits at \n only, so a CSV line keeps its \r, and a final line break adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Switches as a discovery fills their records, in a Monitor List file.
class FittedTable : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<DeviceRecord> records;
    for (int i = 1; i <= 2; ++i) {
      // Fields not set below stay zero; the expected row reads Static although nothing here sets
      // an IP mode.
      DeviceRecord r{};
      CopyField(r.macText, "02510a4d010" + std::to_string(i));
      CopyField(r.ipText, "10.77.1." + std::to_string(i));
      // The same address as ipText in number form: 0x0A4D0100 + 1 is 10.77.1.1.
      r.ipAddress = 0x0A4D0100u + static_cast<uint32_t>(i);
      CopyField(r.productName, "QS-2400 Managed Switch");
      CopyField(r.systemName, "core-switch-0" + std::to_string(i));
      CopyField(r.location, "rack 3, room 2.14");
      CopyField(r.maskText, "255.255.0.0");
      CopyField(r.gatewayText, "10.77.0.254");
      r.versionMajor = 2;
      r.versionMinor = 1;
      r.versionRevision = 2;
      records.push_back(r);
    }
    // The string is built from a pointer and a length because records contain zero bytes, which
    // would end a C string early. The temporary stream closes the file at the end of the
    // statement, so Show finds it complete.
    std::ofstream(path_, std::ios::binary)
        << std::string(reinterpret_cast<const char*>(MonitorFileBytesOf(records).data()),
                       records.size() * kRecordBytes);
  }
  // Also runs after a failed ASSERT, so neither the file nor the width reaches a later test.
  void TearDown() override {
    std::filesystem::remove(path_);
    unsetenv("COLUMNS");
  }
  Outcome Show(const std::string& columns, std::vector<std::string> options = {}) {
    // The 1 overwrites an existing value, which lets one test show the table at several widths.
    setenv("COLUMNS", columns.c_str(), 1);
    std::vector<std::string> words = {"monitor-file", "show", path_.string()};
    words.insert(words.end(), options.begin(), options.end());
    return RunCommand(RunMonitorFile, words);
  }

  std::filesystem::path path_ =
      std::filesystem::temp_directory_path() / "quorix-cli-fitted-table.cfg";
};

// The padding follows the widest text of a column plus two spaces, so changing the texts in SetUp
// changes this line too.
const std::string kAllHeaders =
    "MAC Address   IP Address  Protocol Version  Product Name            System Name     "
    "IP Mode  Location           Subnet Mask  Gateway      Group Interval  Revision  Loader";

TEST_F(FittedTable, EightyColumnsKeepWhoTheSwitchIsAndWideKeepsEverything) {
  Outcome narrow = Show("80");
  ASSERT_EQ(narrow.status, kExitOk) << narrow.err;
  std::vector<std::string> lines = Lines(narrow.out);
  // One heading line and one line for each of the two switches.
  ASSERT_EQ(lines.size(), 3u) << narrow.out;
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
  // Who the switch is, then as much of how it is set up as fits.
  EXPECT_EQ(lines[0], "MAC Address   IP Address  Product Name            System Name     IP Mode");
  // These five columns take 14 + 12 + 24 + 16 + 7 = 73 characters. Even Loader, with the shortest
  // heading of those left, would need 8 more and make 81.
  EXPECT_EQ(lines[1], "02510a4d0101  10.77.1.1   QS-2400 Managed Switch  core-switch-01  Static");

  // A wider terminal shows more; the table keeps its own order.
  std::vector<std::string> wider = Lines(Show("120").out);
  // This heading is 118 characters long; Revision would add 10 and pass 120. Protocol Version
  // returns to its place between the columns already shown instead of being appended.
  EXPECT_EQ(wider[0],
            "MAC Address   IP Address  Protocol Version  Product Name            "
            "System Name     IP Mode  Location           Loader");
  for (const std::string& line : wider) EXPECT_LE(line.size(), 120u) << line;

  // The first column kept stays, however narrow.
  EXPECT_EQ(Lines(Show("8").out)[0], "IP Address");

  // Three spellings of one request. It wins over COLUMNS, so the 80 set here drops nothing.
  for (auto options : {std::vector<std::string>{"-o", "wide"}, {"--format=wide"}, {"--wide"}}) {
    Outcome wide = Show("80", options);
    ASSERT_EQ(wide.status, kExitOk) << wide.err;
    EXPECT_EQ(Lines(wide.out)[0], kAllHeaders) << options[0];
  }
}

TEST_F(FittedTable, FieldsCsvAndJsonIgnoreTheWidth) {
  // Columns come in the order asked for, with Gateway before Subnet Mask, the reverse of the full
  // table.
  EXPECT_EQ(Show("80", {"--fields", "location,gateway,mask"}).out,
            "Location           Gateway      Subnet Mask\n"
            "rack 3, room 2.14  10.77.0.254  255.255.0.0\n"
            "rack 3, room 2.14  10.77.0.254  255.255.0.0\n");
  // The \r is the first half of the CSV line break; Lines removed the \n.
  EXPECT_EQ(Lines(Show("80", {"-o", "csv"}).out)[0],
            "mac,ip,version,product,system_name,ip_mode,location,mask,gateway,group_interval,"
            "revision,loader_mode\r");
  // The 80-column table has no room for the gateway, so finding it here shows that JSON is not
  // cut.
  EXPECT_NE(Show("80", {"-o", "json"}).out.find("\"gateway\": \"10.77.0.254\""), std::string::npos);
}

TEST(CliTableWidth, ColumnsThenTheTerminalElseNoLimit) {
  // The first argument is the text of COLUMNS, the second the terminal's own width; 0 stands for
  // none, both going in and coming out.
  EXPECT_EQ(TableWidth(nullptr, 0), 0u) << "a pipe or a file keeps every column";
  EXPECT_EQ(TableWidth(nullptr, 132), 132u);
  EXPECT_EQ(TableWidth("80", 0), 80u);
  EXPECT_EQ(TableWidth("80", 200), 80u);
  // Text that is not wholly a positive number is passed over for the terminal's 100; "80x" is not
  // read as 80.
  for (const char* junk : {"", "0", "-5", "wide", "80x"}) EXPECT_EQ(TableWidth(junk, 100), 100u);
}

TEST(CliCommandLine, ShortOptionsAndThePeersWordForTheWait) {
  // In "-qw0.5" the q takes no value, so w follows it in the same word and the rest, 0.5, is the
  // wait: 500 ms.
  struct Case {
    std::vector<std::string> words;
    std::chrono::milliseconds wait;
    Format format;
    // Wide is a flag beside the format: "-o wide" leaves Format::Table and sets this.
    bool wide, quiet;
  } cases[] = {
      {{"discover", "-w", "2", "-o", "json", "-q"},
       std::chrono::milliseconds(2000),
       Format::Json,
       false,
       true},
      {{"discover", "-qw0.5", "-ocsv"}, std::chrono::milliseconds(500), Format::Csv, false, true},
      {{"discover", "--timeout=1.5"}, std::chrono::milliseconds(1500), Format::Table, false, false},
      {{"discover", "--timeout", "4", "-o", "wide"},
       std::chrono::milliseconds(4000),
       Format::Table,
       true,
       false},
  };
  for (Case& c : cases) {
    std::vector<char*> argv;
    for (std::string& w : c.words) argv.push_back(w.data());
    ParsedArgs a =
        ParseArgs(static_cast<int>(argv.size()), argv.data(), {}, {.format = true, .wait = true});
    ASSERT_EQ(a.error, "") << c.words[1];
    CommonValues v;
    ASSERT_TRUE(TakeCommonValues(a, v)) << a.error;
    EXPECT_EQ(v.wait, c.wait) << c.words[1];
    EXPECT_EQ(v.output.format, c.format) << c.words[1];
    EXPECT_EQ(v.output.wide, c.wide) << c.words[1];
    EXPECT_EQ(v.output.quiet, c.quiet) << c.words[1];
  }
}

// One line that says what is wrong and where the options are: no usage text.
TEST(CliCommandLine, ABadOptionIsOneLineWithAPointerToHelp) {
  // A missing value is reported under the spelling typed, -w or --timeout, while a bad format is
  // named --format even when it came through -o.
  struct Case {
    int (*run)(int, char**);
    std::vector<std::string> words;
    std::string line;
  } cases[] = {
      {RunDiscover,
       {"discover", "--bogus"},
       "unknown option: --bogus (see quorix-cli discover --help)"},
      {RunDiscover,
       {"discover", "-o", "xml"},
       "--format must be table, wide, json or csv (see quorix-cli discover --help)"},
      {RunDiscover,
       {"discover", "-w"},
       "option needs a value: -w (see quorix-cli discover --help)"},
      {RunPoll,
       {"poll", "--timeout"},
       "option needs a value: --timeout (see quorix-cli poll --help)"},
      {RunSet,
       {"set", "10.77.1.1", "--nmae", "x"},
       "unknown option: --nmae (see quorix-cli set --help)"},
      {RunUpgrade, {"upgrade", "-x"}, "unknown option: -x (see quorix-cli upgrade --help)"},
      {RunMonitorFile,
       {"monitor-file", "show", "f.cfg", "--wait=1"},
       "unknown option: --wait (see quorix-cli monitor-file --help)"},
      {RunServe,
       {"serve", "--listen"},
       "option needs a value: --listen (see quorix-cli serve --help)"},
      {RunDiscover,
       {"discover", "--help=x"},
       "option takes no value: --help (see quorix-cli discover --help)"},
      {RunPoll,
       {"poll", "--quiet=1"},
       "option takes no value: --quiet (see quorix-cli poll --help)"},
  };
  for (const Case& c : cases) {
    Outcome r = RunCommand(c.run, c.words);
    EXPECT_EQ(r.status, kExitUsage) << c.line;
    EXPECT_EQ(r.err, "quorix-cli: " + c.line + "\n");
    // Standard output stays empty, so a script that reads it never takes an error for data.
    EXPECT_EQ(r.out, "");
  }
}

TEST(CliCommandLine, CommonOptionsBeforeTheCommandMoveAfterIt) {
  struct Case {
    std::vector<std::string> words;
    // The words are moved as typed: "-qojson" stays one word.
    std::vector<std::string> moved;
    // Index of the command's word, after any "--". On an error it is the number of words, as with
    // the 3 for "--expect 2 discover".
    size_t command;
    std::string error;
  } cases[] = {
      {{"--ecf", "F", "discover", "--wait", "1"}, {"--ecf", "F"}, 2, ""},
      {{"-q", "-o", "json", "poll", "10.77.1.1"}, {"-q", "-o", "json"}, 3, ""},
      {{"-qojson", "--timeout=2", "poll"}, {"-qojson", "--timeout=2"}, 2, ""},
      {{"discover", "--ecf", "F"}, {}, 0, ""},
      {{"--", "discover"}, {}, 1, ""},
      {{"--expect", "2", "discover"},
       {},
       3,
       "unknown option before the command: --expect, a command's own options go after it"},
      {{"-x", "discover"},
       {},
       2,
       "unknown option before the command: -x, a command's own options go after it"},
      {{"--ecf"}, {}, 1, "option needs a value: --ecf"},
      {{"--password", "hunter2", "set"}, {}, 3, kPasswordOnArgvRefusal},
      {{"-w"}, {}, 1, "option needs a value: -w"},
  };
  for (const Case& c : cases) {
    LeadingOptions lead = TakeLeadingOptions(c.words);
    EXPECT_EQ(lead.error, c.error) << c.words[0];
    EXPECT_EQ(lead.command, c.command) << c.words[0];
    if (c.error.empty()) {
      EXPECT_EQ(lead.options, c.moved) << c.words[0];
    }
  }
  // Help is found after --ecf has taken F as its value, and also inside a group of short options.
  EXPECT_TRUE(TakeLeadingOptions({"--ecf", "F", "--help"}).help);
  EXPECT_TRUE(TakeLeadingOptions({"-qh"}).help);
}

}  // namespace
}  // namespace quorix::cli
