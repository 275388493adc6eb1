// Cells written for other programs: CSV fields and clipboard lines.
#include "protocol/text_table.h"

#include <gtest/gtest.h>

namespace quorix {
namespace {

TEST(TextTable, CsvQuotesOnlyTheFieldsThatNeedIt) {
  struct Case {
    std::vector<std::string> fields;
    std::string line;
  };
  const Case cases[] = {
      {{"a", "b c", ""}, "a,b c,\r\n"},
      {{"x,y"}, "\"x,y\"\r\n"},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\"\r\n"},
      {{"two\nlines", "cr\r"}, "\"two\nlines\",\"cr\r\"\r\n"},
      {{}, "\r\n"},
      {{"caf\xC3\xA9"}, "caf\xC3\xA9\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvLine(c.fields), c.line);
}

TEST(TextTable, TabLinesKeepEachRowOnOneLine) {
  EXPECT_EQ(TabLine({"a", "b\tc", "d\r\ne"}), "a\tb c\td  e\n");
}

// A switch's name is outside input: a spreadsheet must not run it as a formula,
// and a terminal or clipboard must not get its controls.
TEST(TextTable, CellsAreGuardedAgainstFormulasAndControls) {
  struct Case {
    std::string cell, csv, tab;
  };
  const Case cases[] = {
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\"\r\n", "'=HYPERLINK(\"x\")\n"},
      {"+1", "'+1\r\n", "'+1\n"},
      {"-2+3", "'-2+3\r\n", "'-2+3\n"},
      {"@SUM(A1)", "'@SUM(A1)\r\n", "'@SUM(A1)\n"},
      {"\tcmd", "'\tcmd\r\n", "' cmd\n"},
      {"\rcmd", "\"'\rcmd\"\r\n", "' cmd\n"},
      {"a=b-c", "a=b-c\r\n", "a=b-c\n"},  // only the first character counts
      {"\x1b]0;title\x07x", "?]0;title?x\r\n", "?]0;title?x\n"},
      {"\xC2\x9B"
       "2J",
       "?2J\r\n", "?2J\n"},
      {"\x9B"
       "2J",
       "\xEF\xBF\xBD"
       "2J\r\n",
       "\xEF\xBF\xBD"
       "2J\n"},
      {"\xE2\x80\xAE"
       "fdp.exe",
       "?fdp.exe\r\n", "?fdp.exe\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CsvLine({c.cell}), c.csv) << c.cell;
    EXPECT_EQ(TabLine({c.cell}), c.tab) << c.cell;
  }
}

}  // namespace
}  // namespace quorix
