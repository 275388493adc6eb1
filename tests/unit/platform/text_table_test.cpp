// Cells written for other programs: CSV fields, clipboard lines, UTF-8 repair.
#include "platform/text_table.h"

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

TEST(TextTable, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  struct Case {
    std::string in, out;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"\xE2\x82\xAC and \xF0\x9F\x98\x80", "\xE2\x82\xAC and \xF0\x9F\x98\x80"},
      {"latin \xE9t\xE9", "latin " + r + "t" + r},
      {"\xC0\xAF", r + r},                  // an overlong slash
      {"\xED\xA0\x80", r + r + r},          // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"cut \xE2\x82", "cut " + r + r},     // a sequence the text ends inside
  };
  for (const Case& c : cases) EXPECT_EQ(ValidUtf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quorix
