// Command-line parsing: both option spellings, refusals, targets and password input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/cli_common.h"
#include "cli/password_input.h"

namespace quorix::cli {
namespace {

ParsedArgs Parse(std::vector<std::string> words, OptionSet set = {true, true, true}) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return ParseArgs(static_cast<int>(words.size()), argv.data(),
                   {{"file", required_argument, nullptr, kOptFirst}}, set);
}

TEST(CliArgs, BothSpellingsOfAValueAndPositionalsAnywhere) {
  for (auto words :
       {std::vector<std::string>{"upgrade", "--file=a.hex", "10.0.0.1", "--wait", "2"},
        std::vector<std::string>{"upgrade", "10.0.0.1", "--file", "a.hex", "--wait=2"}}) {
    ParsedArgs a = Parse(words);
    ASSERT_EQ(a.error, "");
    CommonValues v;
    ASSERT_TRUE(TakeCommonValues(a, v));
    EXPECT_EQ(v.wait, std::chrono::milliseconds(2000));
    ASSERT_EQ(a.options.size(), 1u);
    EXPECT_EQ(a.options[0], (std::pair<int, std::string>{kOptFirst, "a.hex"}));
    EXPECT_EQ(a.positionals, std::vector<std::string>{"10.0.0.1"});
  }
}

TEST(CliArgs, RefusalsSayWhy) {
  struct Case {
    std::vector<std::string> words;
    std::string error;
  } cases[] = {
      {{"set", "--bogus"}, "unknown option or missing value: --bogus"},
      {{"set", "--password=hunter2"}, "passwords are not taken from the command line"},
      {{"set", "--password", "hunter2"}, "passwords are not taken from the command line"},
  };
  for (const Case& c : cases) {
    ParsedArgs a = Parse(c.words);
    EXPECT_EQ(a.error.rfind(c.error, 0), 0u) << a.error;
    EXPECT_EQ(a.error.find("hunter2"), std::string::npos);
  }
  // An option the subcommand does not take is unknown to it.
  EXPECT_NE(Parse({"monitor-file", "--wait", "1"}, {true, false, false}).error, "");
  for (std::string bad : {"--format=xml", "--wait=-1", "--wait=soon"}) {
    ParsedArgs a = Parse({"discover", bad});
    CommonValues v;
    EXPECT_FALSE(TakeCommonValues(a, v)) << bad;
  }
}

TEST(CliArgs, TargetsAreAddressesOrMacs) {
  struct Case {
    std::string text;
    bool ok;
    std::string mac;
  } cases[] = {
      {"10.77.1.1", true, ""},
      {"02:51:0A:4d:01:01", true, "02510a4d0101"},
      {"02-51-0a-4d-01-01", true, "02510a4d0101"},
      {"02510a4d0101", true, "02510a4d0101"},
      {"02510a4d01", false, ""},
      {"10.77.1", false, ""},
      {"g2510a4d0101", false, ""},
      {":02510a4d0101", false, ""},
  };
  for (const Case& c : cases) {
    auto t = ParseTarget(c.text);
    ASSERT_EQ(t.has_value(), c.ok) << c.text;
    if (t) {
      EXPECT_EQ(t->mac, c.mac) << c.text;
    }
  }
  EXPECT_EQ(*ParseTarget("10.77.1.1")->ip, 0x0A4D0101u);
}

TEST(CliArgs, PasswordFileLinesWithoutTheirBreaks) {
  auto path = std::filesystem::temp_directory_path() / "quorix-cli-pw-test";
  std::ofstream(path) << "old pw\r\nnew\n";
  PasswordRead r = ReadPasswords({PasswordSource::Kind::File, path.string()}, {"a", "b", "c"});
  std::filesystem::remove(path);
  EXPECT_EQ(r.error, "");
  // The missing confirmation repeats the new password.
  EXPECT_EQ(r.values, (std::vector<std::string>{"old pw", "new", "new"}));

  PasswordRead missing = ReadPasswords({PasswordSource::Kind::File, "/nonexistent/pw"}, {"a"});
  EXPECT_NE(missing.error, "");
  EXPECT_TRUE(missing.values.empty());
  EXPECT_TRUE(PasswordLines("", 2).empty());
}

}  // namespace
}  // namespace quorix::cli
