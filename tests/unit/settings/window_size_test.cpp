// The main window's size kept in the configuration folder.
#include "settings/window_size.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/exe_path.h"

namespace quorix {
namespace {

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

TEST(WindowSize, SavedSizeIsReadBackFromTheConfigurationFolder) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorix-size-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path root = pattern;
  std::filesystem::create_directories(root / "cfg");
  ScopedExecutablePath exe((root / "quorix").string());
  EXPECT_EQ(LoadWindowSize(), std::nullopt);
  ASSERT_TRUE(SaveWindowSize({1000, 640}));
  EXPECT_EQ(LoadWindowSize(), (WindowSize{1000, 640}));
  std::ifstream in(root / "cfg" / "window.ini");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "width=1000\nheight=640\n");
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace quorix
