// Outside texts made safe for boxes, the log, terminals and other programs.
#include "protocol/printable_text.h"

#include <gtest/gtest.h>

namespace quorix {
namespace {

// UTF-8 bytes of U+FFFD, the replacement character, expected below wherever an input byte cannot
// be decoded.
const std::string r = "\xEF\xBF\xBD";

// The replacement is made per bad byte, not per bad sequence: the cut euro sign \xE2\x82 gives two
// of them, the four bytes of \xF4\x90\x80\x80 give four.
TEST(PrintableText, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  struct Case {
    std::string in, out;
  };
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

// A control becomes one '?' per character and an undecodable byte becomes U+FFFD. So \xC2\x9B, a
// valid two-byte C1 control, gives a single '?', while a lone \x9B gives the replacement
// character.
TEST(PrintableText, SafeTextReplacesEveryControlAndBidiOverride) {
  struct Case {
    std::string in, out, keepingBreaks;
  };
  const Case cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"a\tb\r\nc", "a?b??c", "a\tb\r\nc"},
      {"\x1b[31mred\x07", "?[31mred?", "?[31mred?"},
      {"\x1b]8;;http://x\x1b\\y", "?]8;;http://x?\\y", "?]8;;http://x?\\y"},  // OSC link
      {std::string("nul\0x", 5), "nul?x", "nul?x"},
      {"del\x7F", "del?", "del?"},
      {"\xC2\x80\xC2\x9B\xC2\x9D\xC2\x9F\xC2\xA0", "????\xC2\xA0", "????\xC2\xA0"},  // C1
      {"raw \x9B"
       "2J",
       "raw " + r + "2J", "raw " + r + "2J"},
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE", "?????", "?????"},
      {"\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "?????", "?????"},
      {"\xE2\x80\x8D\xE2\x81\xAA", "\xE2\x80\x8D\xE2\x81\xAA",
       "\xE2\x80\x8D\xE2\x81\xAA"},  // neighbours of the bidi controls stay
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SafeText(c.in), c.out) << c.in;
    // Keep spares tab, CR and LF; the other rows expect the same text in both modes.
    EXPECT_EQ(SafeText(c.in, Breaks::Keep), c.keepingBreaks) << c.in;
  }
}

// Unlike SafeText, this leaves C1 controls and invalid bytes alone: \xC2\x9B and \xE9 come out
// unchanged, so the result need not be valid UTF-8.
TEST(PrintableText, LogAndBoxTextsReplaceOnlyAsciiControls) {
  EXPECT_EQ(PrintableText("a\r\nb\x1b\x7F\xC2\x9B\xE9"), "a??b??\xC2\x9B\xE9");
}

// Tab and CR count as formula starts, LF does not. A text that already begins with an apostrophe
// gets no second one.
TEST(PrintableText, FormulaGuardMarksOnlyFormulaStarts) {
  for (const char* formula : {"=1", "+1", "-1", "@A1", "\t1", "\r1"})
    EXPECT_EQ(FormulaGuarded(formula), std::string("'") + formula);
  for (const char* plain : {"", "1=1", " =1", "'=1", "\n1", "sw-1"})
    EXPECT_EQ(FormulaGuarded(plain), plain);
}

}  // namespace
}  // namespace quorix
