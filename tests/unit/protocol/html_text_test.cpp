#include "protocol/html_text.h"

#include <gtest/gtest.h>

namespace quorix {
namespace {

TEST(HtmlEscaped, WritesTheFiveMarkupCharactersAsReferencesAndLeavesAllElse) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"Tom & Jerry's <b>\"x\"</b>", "Tom &amp; Jerry&#39;s &lt;b&gt;&quot;x&quot;&lt;/b&gt;"},
      {"&amp;", "&amp;amp;"},
      // Not its job: controls and bytes that are not UTF-8 pass as they are.
      {std::string("a\0\x1B\xFF\xC3\xA9", 6), std::string("a\0\x1B\xFF\xC3\xA9", 6)},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlEscaped(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quorix
