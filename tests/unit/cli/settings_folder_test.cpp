// The command line's settings come from the user's own folder or not at all:
// a folder it must not use is an error that says why, never a silent read of
// the installed settings.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "platform/exe_path.h"
#include "settings/define_ecf.h"
#include "support/read_only_folder.h"

namespace quorix::cli {
namespace {

namespace fs = std::filesystem;

class CliSettingsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorix-cli-cfg-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // An installed folder the user cannot write, with settings of its own.
    fs::create_directories(root_ / "bin" / "cfg");
    std::ofstream(root_ / "bin" / "cfg" / "define.ecf") << "installed";
    SetExecutablePathOverride((root_ / "bin" / "quorix-cli").string());
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) savedXdg_ = xdg;
  }
  void TearDown() override {
    SetExecutablePathOverride("");
    if (savedXdg_)
      setenv("XDG_CONFIG_HOME", savedXdg_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path root_;
  std::optional<std::string> savedXdg_;
};

TEST_F(CliSettingsFolder, AFolderItMustNotUseIsAnErrorSayingWhy) {
  test::ScopedReadOnlyFolder installed(root_ / "bin");
  ASSERT_TRUE(installed.ok());
  std::ofstream(root_ / "a-file") << "";
  setenv("XDG_CONFIG_HOME", (root_ / "a-file").c_str(), 1);
  EXPECT_EQ(LoadRunSettings(std::nullopt), "Cannot use the settings folder " +
                                               (root_ / "a-file" / "quorix" / "cfg").string() +
                                               ": Not a directory.");

  // The user's own folder, read-only and without a define.ecf: the installed one
  // could not be copied there, and the error says so.
  const fs::path own = root_ / "config" / "quorix" / "cfg";
  fs::create_directories(own);
  fs::permissions(own, fs::perms::owner_all);
  setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  test::ScopedReadOnlyFolder readOnly(own);
  ASSERT_TRUE(readOnly.ok());
  EXPECT_EQ(LoadRunSettings(std::nullopt),
            "define.ecf not found\nThe settings folder " + own.string() +
                " is read-only: changes to the settings and the Monitor List cannot be saved.");
}

TEST_F(CliSettingsFolder, PollWithItsOwnSettingsStillRefusesTheMonitorListOfARefusedFolder) {
  test::ScopedReadOnlyFolder installed(root_ / "bin");
  ASSERT_TRUE(installed.ok());
  std::ofstream(root_ / "a-file") << "";
  setenv("XDG_CONFIG_HOME", (root_ / "a-file").c_str(), 1);
  const std::vector<uint8_t> ecf = BuildDefineEcf(
      "protocol_id=7A3E51C4\r\nbase_port=4E20\r\nmulticast_group=239.255.100.101\r\n"
      "multicast_interface_on_off=0\r\nmulticast_timer_flag=0\r\nstrlen_multi_timer=3\r\n"
      "multicast_timer=125\r\nrefresh_time_len=2\r\nrefresh_time=15",
      "\r\n");
  const std::string ecfPath = (root_ / "mine.ecf").string();
  std::ofstream(ecfPath, std::ios::binary)
      .write(reinterpret_cast<const char*>(ecf.data()), static_cast<std::streamsize>(ecf.size()));
  std::string args[] = {"poll", "--once", "--ecf", ecfPath};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
  ::testing::internal::CaptureStderr();
  const int status = RunPoll(4, argv);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 2);
  EXPECT_NE(err.find("Cannot use the settings folder " +
                     (root_ / "a-file" / "quorix" / "cfg").string() + ": Not a directory."),
            std::string::npos)
      << err;
}

}  // namespace
}  // namespace quorix::cli
