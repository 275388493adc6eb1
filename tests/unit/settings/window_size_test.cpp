// The main window's size kept in the configuration folder.
#include "settings/window_size.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/exe_path.h"

namespace quorix {
namespace {

// Both sizes must be present and valid, and one bad line costs the pair. Key order and CR LF
// endings make no difference. Zero, negative numbers and 16385 are out of range, and a number too
// long for 32 bits must not wrap round into a valid one.
TEST(WindowSize, ReadsOnlyTwoPositiveSizesInRange) {
  struct Case {
    const char* text;
    std::optional<WindowSize> size;
  };
  const Case cases[] = {
      {"width=900\nheight=700\n", WindowSize{900, 700}},
      {"height=700\r\nwidth=900\r\n", WindowSize{900, 700}},
      {"width=900\n", std::nullopt},
      {"width=0\nheight=700\n", std::nullopt},
      {"width=-5\nheight=700\n", std::nullopt},
      {"width=16385\nheight=700\n", std::nullopt},
      {"width=99999999999999\nheight=700\n", std::nullopt},
      {"width=90x\nheight=700\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseWindowSize(c.text), c.size) << c.text;
}

TEST(WindowSize, ListLayoutsAndMaximizedReadLineByLine) {
  const std::string text =
      "width=900\nheight=700\nmaximized=1\ndiscovery_columns=115,100,230\n"
      "discovery_sort=4,descending\nmonitor_sort=1,ascending\n";
  WindowState state = ParseWindowState(text);
  EXPECT_EQ(state.size, (WindowSize{900, 700}));
  EXPECT_TRUE(state.maximized);
  EXPECT_EQ(state.discovery, (ListLayout{{115, 100, 230}, 4, false}));
  // The text has no column line for this list, so its widths stay empty, and writing must leave
  // that line out again for the texts to match.
  EXPECT_EQ(state.monitor, (ListLayout{{}, 1, true}));
  // What is written reads back the same.
  EXPECT_EQ(WindowStateText(state), text);
  EXPECT_EQ(WindowStateText(WindowState{}), "");

  // A line that does not read leaves only its own value at the default.
  struct Case {
    const char* text;
    // An empty {} is the default layout; the last case spells out its sort part, column -1 and
    // ascending.
    ListLayout discovery;
  } cases[] = {
      {"discovery_columns=115,,100\n", {}},
      {"discovery_columns=115,0\n", {}},
      {"discovery_columns=115,16385\n", {}},
      {"discovery_columns=\n", {}},
      {"discovery_sort=4\n", {}},
      {"discovery_sort=-1,ascending\n", {}},
      {"discovery_sort=4,sideways\n", {}},
      {"discovery_sort=99,ascending\n", {}},
      {"discovery_columns=7\ndiscovery_sort=x,ascending\n", {{7}, -1, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Good size lines come first, to show that a bad list line does not cost the size.
    WindowState s = ParseWindowState(std::string("width=900\nheight=700\n") + c.text);
    EXPECT_EQ(s.size, (WindowSize{900, 700}));
    EXPECT_EQ(s.discovery, c.discovery);
  }
  EXPECT_FALSE(ParseWindowState("maximized=yes\n").maximized);
}

TEST(WindowSize, SavedSizeIsReadBackFromTheConfigurationFolder) {
  // mkdtemp fills in the six X's inside this string, so afterwards it holds the real folder name.
  std::string pattern = (std::filesystem::temp_directory_path() / "quorix-size-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path root = pattern;
  std::filesystem::create_directories(root / "cfg");
  // Stands in for the program's own path, which makes the "cfg" folder beside it the configuration
  // folder for the calls below.
  ScopedExecutablePath exe((root / "quorix").string());
  EXPECT_EQ(LoadWindowSize(), std::nullopt);
  ASSERT_TRUE(SaveWindowSize({1000, 640}));
  EXPECT_EQ(LoadWindowSize(), (WindowSize{1000, 640}));
  std::ifstream in(root / "cfg" / "window.ini");
  // Saving a bare size writes no maximized or list lines.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "width=1000\nheight=640\n");
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace quorix
