// The file chooser's filter texts as Qt name filters.
#include <gtest/gtest.h>

#include "qt/qt_file_dialog_host.h"

namespace quorix {
namespace {

TEST(QtNameFilters, TitleAndPatternPairs) {
  const struct {
    const char* filter;
    QStringList expected;
  } cases[] = {
      {"config File (*.cfg)|*.cfg||", {"config File (*.cfg)"}},
      {"hex File (*.hex)|*.hex||", {"hex File (*.hex)"}},
      {"Images|*.bin;*.img|All|*.*||", {"Images (*.bin *.img)", "All (*.*)"}},
      {"", {}},
      {"dangling title", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(QtNameFilters(c.filter), c.expected) << c.filter;
}

}  // namespace
}  // namespace quorix
