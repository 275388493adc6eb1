// Which folder holds the utility's files: the one beside the program when the
// user can write it, else the user's own one, made private and given a copy of
// the installed define.ecf.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "settings/config_folder.h"
#include "support/read_only_folder.h"

namespace quorix {
namespace {

namespace fs = std::filesystem;

class ConfigFolderChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorix-cfgdir-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(bin());
    fs::create_directories(root_ / "etc");
    Write(root_ / "etc" / "define.ecf", "system");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path bin() const { return root_ / "opt" / "bin"; }
  fs::path home() const { return root_ / "home" / ".config"; }
  fs::path own() const { return home() / "quorix" / "cfg"; }
  std::string Choose() const {
    return ChooseConfigFolder(bin().string(), home().string(),
                              (root_ / "etc" / "define.ecf").string());
  }
  static void Write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static unsigned Mode(const fs::path& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }

  fs::path root_;
};

TEST_F(ConfigFolderChoice, AWritableFolderBesideTheProgramIsUsedAndNothingElseMade) {
  fs::create_directories(bin() / "cfg");
  EXPECT_EQ(Choose(), (bin() / "cfg").string());
  EXPECT_FALSE(fs::exists(root_ / "home"));
}

TEST_F(ConfigFolderChoice, AnUnwritableInstallGetsAPrivateUserFolderSeededFromBesideIt) {
  fs::create_directories(bin() / "cfg");
  Write(bin() / "cfg" / "define.ecf", "installed");
  test::ScopedReadOnlyFolder readOnly(bin());
  ASSERT_TRUE(readOnly.ok());

  EXPECT_EQ(Choose(), own().string());
  EXPECT_EQ(Read(own() / "define.ecf"), "installed");
  // Every folder made on the way is the user's alone.
  for (const fs::path& p : {home(), home() / "quorix", own()}) EXPECT_EQ(Mode(p), 0700u) << p;
  EXPECT_EQ(Read(bin() / "cfg" / "define.ecf"), "installed");
  EXPECT_EQ(fs::directory_iterator(bin() / "cfg")->path().filename(), "define.ecf");

  // A later start keeps the user's own define.ecf, whatever the installed one says.
  Write(own() / "define.ecf", "changed by the user");
  EXPECT_EQ(Choose(), own().string());
  EXPECT_EQ(Read(own() / "define.ecf"), "changed by the user");
}

TEST_F(ConfigFolderChoice, NoFolderBesideTheProgramSeedsFromTheSystemCopy) {
  EXPECT_EQ(Choose(), own().string());
  EXPECT_EQ(Read(own() / "define.ecf"), "system");
  EXPECT_FALSE(fs::exists(bin() / "cfg"));
}

TEST_F(ConfigFolderChoice, WithoutAUsableUserFolderTheFolderBesideTheProgramStays) {
  Write(root_ / "a-file", "");
  const std::string besides = (bin() / "cfg").string();
  // No configuration home at all, and one below a regular file.
  EXPECT_EQ(ChooseConfigFolder(bin().string(), "", (root_ / "etc" / "define.ecf").string()),
            besides);
  EXPECT_EQ(ChooseConfigFolder(bin().string(), (root_ / "a-file" / "x").string(),
                               (root_ / "etc" / "define.ecf").string()),
            besides);
}

TEST_F(ConfigFolderChoice, NoInstalledDefineEcfAnywhereLeavesTheUserFolderWithoutOne) {
  fs::remove(root_ / "etc" / "define.ecf");
  EXPECT_EQ(Choose(), own().string());
  EXPECT_TRUE(fs::is_empty(own()));
}

}  // namespace
}  // namespace quorix
