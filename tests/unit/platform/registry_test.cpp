/*
 * Tests string values kept in a text file under the user's configuration folder, and the message
 * boxes shown when storing one fails. The fixture points XDG_CONFIG_HOME at a fresh temporary
 * folder, so the tests that write do so there and not in the real user's store. Tests then set
 * values through the registry calls or RegisterRunAsAdmin, and check them by reading back both
 * through the API and from the raw file. Environment variables and the executable path override
 * are process-wide, so they are put back after each test.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/exe_path.h"
#include "platform/message_box.h"
#include "support/file_size_limit.h"
#include "support/recording_message_box_host.h"

namespace quorix {
namespace {

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorix-reg-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // Both variables are saved before the first setenv, otherwise TearDown would restore the
    // test's own folder. HOME is saved too because one test changes it.
    Save("XDG_CONFIG_HOME", savedXdg_);
    Save("HOME", savedHome_);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  void TearDown() override {
    Restore("XDG_CONFIG_HOME", savedXdg_);
    Restore("HOME", savedHome_);
    SetExecutablePathOverride("");
    std::filesystem::remove_all(root_);
  }
  static void Save(const char* name, std::optional<std::string>& into) {
    const char* v = getenv(name);
    // An unset variable leaves the optional empty, which lets Restore tell it from a variable set
    // to nothing and unset it again.
    if (v) into = v;
  }
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // Reads the file in binary mode so that newlines can be counted exactly. A store that does not
  // exist gives an empty string.
  std::string ReadStore() const {
    std::ifstream in(root_ / "config" / "quorix" / "registry", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path root_;
  std::optional<std::string> savedXdg_, savedHome_;
};

TEST_F(Registry, StoreLivesUnderTheUsersConfigFolder) {
  EXPECT_EQ(RegistryFilePath(), (root_ / "config" / "quorix" / "registry").string());
  setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // ignored: not absolute
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(RegistryFilePath(), "/home/someone/.config/quorix/registry");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(RegistryFilePath(), "/home/someone/.config/quorix/registry");
}

TEST_F(Registry, RunAsAdminIsNamedByTheExecutablePath) {
  SetExecutablePathOverride("/opt/quorix/bin/quorix");
  RecordingMessageBoxHost boxes;
  RegisterRunAsAdmin();
  RegisterRunAsAdmin();  // a second start overwrites the same value
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(ReadStore(),
            "[Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers\\]\n"
            "\"/opt/quorix/bin/quorix\"=\"RUNASADMIN\"\n");
  EXPECT_EQ(RegistryGetString(kRunAsAdminKey, "/opt/quorix/bin/quorix"), "RUNASADMIN");
  EXPECT_EQ(std::filesystem::directory_iterator(root_ / "config" / "quorix")->path().filename(),
            "registry");  // no temporary file left
}

TEST_F(Registry, AnyNameAndValueRoundTripAndOthersAreKept) {
  const std::string odd = "/tmp/a \"quoted\" \\ back\nline\t=]";
  ASSERT_EQ(RegistrySetString("Key\\One", "plain", "1"), RegistryStatus::Ok);
  ASSERT_EQ(RegistrySetString("Key\\Two", odd, odd), RegistryStatus::Ok);
  ASSERT_EQ(RegistrySetString("Key\\One", "plain", "2"), RegistryStatus::Ok);
  EXPECT_EQ(RegistryGetString("Key\\One", "plain"), "2");
  EXPECT_EQ(RegistryGetString("Key\\Two", odd), odd);
  EXPECT_EQ(RegistryGetString("Key\\Two", "plain"), std::nullopt);
  EXPECT_EQ(RegistryGetString("Key\\Three", "plain"), std::nullopt);
  // Two keys, one value each: the odd name and value stay on one line.
  const std::string store = ReadStore();
  // Each key takes a heading line and a value line, so two keys give 4 newlines. The odd string
  // holds a newline and serves as both name and value, so writing it unescaped would give 6.
  EXPECT_EQ(std::count(store.begin(), store.end(), '\n'), 4);
}

TEST_F(Registry, StoreThatCannotBeCreatedShowsBothPlainBoxes) {
  // A regular file sits where a folder is needed, so the path below it cannot be created, whatever
  // the user's permissions.
  std::ofstream(root_ / "file") << "x";
  setenv("XDG_CONFIG_HOME", (root_ / "file" / "sub").c_str(), 1);
  RecordingMessageBoxHost boxes;
  RegisterRunAsAdmin();
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].text, "Add register fail");
  EXPECT_EQ(boxes.shown[1].text, "save fail");
  for (const BoxRequest& box : boxes.shown) {
    EXPECT_EQ(box.caption, kAppTitle);
    EXPECT_EQ(box.icon, BoxIcon::None);
    EXPECT_EQ(box.owner, nullptr);
  }
}

TEST_F(Registry, FailedWriteShowsSaveFailAndKeepsTheOldStore) {
  ASSERT_EQ(RegistrySetString("Key", "kept", "yes"), RegistryStatus::Ok);
  const std::string before = ReadStore();
  SetExecutablePathOverride("/opt/quorix/bin/" + std::string(64, 'q'));
  RecordingMessageBoxHost boxes;
  {
    // The limit covers just this call, so the store written earlier is complete and the later read
    // is unaffected. Here the folder already exists and only the write fails, which gives one box
    // instead of two.
    test::ScopedFileSizeLimit tiny;
    RegisterRunAsAdmin();
  }
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "save fail");
  EXPECT_EQ(ReadStore(), before);
}

}  // namespace
}  // namespace quorix
