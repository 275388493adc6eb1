// The base port as both tools take it on their command lines.
#include <gtest/gtest.h>

#include <string>

#include "settings/ecf_values.h"

namespace quorix {
namespace {

// The limit 65528 leaves room for offsets up to 7 before 16 bits overflow. Hex needs its prefix,
// so "4E20" is refused, and "0x04E20" shows that a leading zero may make five digits.
TEST(BasePortText, DecimalOrHexAfter0xUpToTheHighestBase) {
  const struct {
    std::string text;
    bool ok;
    uint16_t port;
  } cases[] = {
      {"20000", true, 20000}, {"0x4E20", true, 20000}, {"0X4e20", true, 20000},
      {"0", true, 0},         {"65528", true, 65528},  {"0xFFF8", true, 65528},
      {"65529", false, 0},    {"0xFFFF", false, 0},    {"4E20", false, 0},
      {"", false, 0},         {"0x", false, 0},        {"-1", false, 0},
      {"20000 ", false, 0},   {"123456", false, 0},    {"0x04E20", true, 20000},
      {"0x4E200", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A nonzero start value shows that a refused text leaves the port alone.
    uint16_t port = 7;
    EXPECT_EQ(ParseBasePortText(c.text, port), c.ok);
    EXPECT_EQ(port, c.ok ? c.port : 7);
  }
}

}  // namespace
}  // namespace quorix
