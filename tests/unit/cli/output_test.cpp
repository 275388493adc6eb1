// What scripts read: CSV records, JSON values and types, aligned columns.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/device_columns.h"
#include "cli/output_table.h"
#include "protocol/bytes.h"

namespace quorix::cli {
namespace {

// The tests hand an OutputTable to the CSV, JSON or aligned-table writer, collect the result in a
// string stream and compare it with the exact text or parsed values. Sample() supplies the table
// that three of them share, so changing a row there changes the expectations of all three writers.
// The last test leaves the writers out and checks the row of cells built from a DeviceRecord.
TEST(CliOutput, CsvQuotesOnlyWhatRfc4180NeedsAndDefusesSwitchTexts) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {"", ""},
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
      {"caf\xe9", "caf\xEF\xBF\xBD"},  // valid UTF-8 whatever the switch sent
  };
  for (const Case& c : cases) {
    OutputTable t;
    // The first text is the key and the second the title: CSV heads its column with "name", the
    // aligned table with "Name".
    t.columns = {{"name", "Name"}};
    t.rows = {{c.in}};
    std::ostringstream out;
    WriteCsv(out, t);
    EXPECT_EQ(out.str(), "name\r\n" + c.out + "\r\n") << c.in;
  }
}

OutputTable Sample() {
  OutputTable t;
  // The kinds matter to JSON alone: "7" becomes 7, an empty number null, and "yes" and "no" become
  // true and false.
  t.columns = {{"name", "Name"}, {"n", "Count", JsonKind::Number}, {"on", "On", JsonKind::Boolean}};
  t.rows = {{"core, rack \"4\"", "7", "yes"}, {"edge\x1b[2J", "", "no"}};
  return t;
}

TEST(CliOutput, CsvHasAHeaderAndCrlfRecords) {
  std::ostringstream out;
  WriteCsv(out, Sample());
  EXPECT_EQ(out.str(), "name,n,on\r\n\"core, rack \"\"4\"\"\",7,yes\r\nedge?[2J,,no\r\n");
}

TEST(CliOutput, JsonKeepsKeysInOrderWithTheirTypes) {
  std::ostringstream out;
  WriteJson(out, Sample());
  // A plain nlohmann::json sorts its keys, which would hide the order they were written in.
  auto j = nlohmann::ordered_json::parse(out.str());
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0].dump(), R"({"name":"core, rack \"4\"","n":7,"on":true})");
  // No value is null; an escape sequence stays text.
  EXPECT_EQ(j[1].dump(), R"({"name":"edge\u001b[2J","n":null,"on":false})");
}

TEST(CliOutput, JsonSurvivesTextsThatAreNotUtf8) {
  OutputTable t;
  t.columns = {{"name", "Name"}};
  t.rows = {{std::string("caf\xe9", 4)}};
  std::ostringstream out;
  WriteJson(out, t);
  EXPECT_EQ(nlohmann::json::parse(out.str())[0]["name"], "caf\xef\xbf\xbd");
}

// A terminal acts on C1 controls (VTE takes U+009B as CSI), DEL and bidirectional
// controls: they leave as \u escapes, which parse back to the exact text.
TEST(CliOutput, JsonEscapesWhatATerminalWouldActOn) {
  struct Case {
    std::string in, out;
    bool exact = true;  // parses back to the input
  } cases[] = {
      {"a\xC2\x9B"
       "2J\xC2\x9B"
       "H",
       R"(a\u009b2J\u009bH)"},
      {"\xC2\x80-\xC2\x9F", R"(\u0080-\u009f)"},
      {"\x7F", R"(\u007f)"},
      {"\xE2\x80\xAE"
       "abc\xE2\x81\xA6\xD8\x9C\xE2\x80\x8F",
       R"(\u202eabc\u2066\u061c\u200f)"},
      {"\x1B[2J", R"(\u001b[2J)"},
      // Printable characters beside them stay as they are.
      {"caf\xC3\xA9 \xC2\xA0\xE2\x80\x94", "caf\xC3\xA9 \xC2\xA0\xE2\x80\x94"},
      // A raw C1 byte is not UTF-8.
      {"\x9B", "\xEF\xBF\xBD", false},
      {"\xC2\x7F", "\xEF\xBF\xBD\\u007f", false},
  };
  for (const Case& c : cases) {
    const std::vector<Column> columns = {{"name", "Name"}};
    const std::string line = JsonLine(columns, {c.in});
    EXPECT_EQ(line, R"({"name":")" + c.out + R"("})") << c.out;
    OutputTable t;
    t.columns = columns;
    t.rows = {{c.in}};
    std::ostringstream out;
    WriteJson(out, t);
    EXPECT_EQ(out.str(), "[\n  {\n    \"name\": \"" + c.out + "\"\n  }\n]\n") << c.out;
    if (c.exact) {
      EXPECT_EQ(nlohmann::json::parse(line)["name"], c.in);
    }
  }
}

TEST(CliOutput, TableAlignsColumnsAndDefusesControlCharacters) {
  std::ostringstream out;
  WriteTable(out, Sample());
  EXPECT_EQ(out.str(),
            "Name            Count  On\n"
            "core, rack \"4\"  7      yes\n"
            "edge?[2J               no\n");
}

TEST(CliOutput, DeviceCellsUseTheListsTexts) {
  DeviceRecord r{};
  CopyField(r.macText, "02510a4d0101");
  CopyField(r.ipText, "10.77.1.1");
  CopyField(r.productName, "QVLN372_x");
  CopyField(r.maskText, "255.255.0.0");
  r.versionMajor = 2;
  r.versionMinor = 1;
  r.versionRevision = 3;
  r.ipMode = 1;
  r.groupInterval = 0;
  r.loaderMode = 100;
  // A switch in its loader has no group interval in the lists.
  EXPECT_EQ(DeviceCells(r),
            (std::vector<std::string>{"02510a4d0101", "10.77.1.1", "2.001.003", "QV-LN372/x", "",
                                      "DHCP", "", "255.255.0.0", "", "", "3", "yes"}));
  // Cells and columns are paired by position, so both lists must grow together.
  ASSERT_EQ(DeviceColumns().size(), DeviceCells(r).size());
  r.loaderMode = 0;
  EXPECT_EQ(DeviceCells(r)[9], "disable");
}

}  // namespace
}  // namespace quorix::cli
