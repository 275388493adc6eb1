// Command-line parsing: both option spellings, refusals, targets and password input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/password_input.h"
#include "protocol/text_codec.h"

namespace quorix::cli {
namespace {

// Feeds in-memory words to the command-line parsing layer and checks what comes out. Parse turns a
// word list into a C argv, and the ParsedArgs it returns goes on to TakeCommonValues, which turns
// the common options into typed values, so a refusal can come from either stage. Targets, subnets
// and password files are tested by calling their functions directly. The last test runs the whole
// poll command with std::cerr redirected, because there the exit status and the printed text are
// what counts.
ParsedArgs Parse(std::vector<std::string> words, OptionSet set = {true, true, true}) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return ParseArgs(static_cast<int>(words.size()), argv.data(),
                   {{"file", required_argument, nullptr, kOptFirst}}, set);
}

TEST(CliArgs, BothSpellingsOfAValueAndPositionalsAnywhere) {
  // The same request in two word orders, with = and a space swapped between the two options; both
  // must parse to identical values.
  for (auto words :
       {std::vector<std::string>{"upgrade", "--file=a.hex", "10.0.0.1", "--wait", "2"},
        std::vector<std::string>{"upgrade", "10.0.0.1", "--file", "a.hex", "--wait=2"}}) {
    ParsedArgs a = Parse(words);
    ASSERT_EQ(a.error, "");
    CommonValues v;
    ASSERT_TRUE(TakeCommonValues(a, v));
    // The wait is given in seconds and kept in milliseconds, so "2" becomes 2000.
    EXPECT_EQ(v.wait, std::chrono::milliseconds(2000));
    // By now a.options holds just the command's own option; the wait has gone to v.
    ASSERT_EQ(a.options.size(), 1u);
    EXPECT_EQ(a.options[0], (std::pair<int, std::string>{kOptFirst, "a.hex"}));
    // The first word, "upgrade", stands where argv[0] does and is no positional.
    EXPECT_EQ(a.positionals, std::vector<std::string>{"10.0.0.1"});
  }
}

TEST(CliArgs, RefusalsSayWhy) {
  struct Case {
    std::vector<std::string> words;
    std::string error;
  } cases[] = {
      {{"set", "--bogus=1"}, "unknown option: --bogus"},
      {{"set", "-x"}, "unknown option: -x"},
      {{"set", "--wait"}, "option needs a value: --wait"},
      {{"set", "-w"}, "option needs a value: -w"},
      {{"set", "--password=hunter2"}, "passwords are not taken from the command line"},
      {{"set", "--password", "hunter2"}, "passwords are not taken from the command line"},
  };
  for (const Case& c : cases) {
    ParsedArgs a = Parse(c.words);
    // rfind with position 0 matches at the start only, so this is a starts-with check that leaves
    // room for more text after the message.
    EXPECT_EQ(a.error.rfind(c.error, 0), 0u) << a.error;
    // The refusal must not repeat the password, whether it was joined with = or given as the next
    // word.
    EXPECT_EQ(a.error.find("hunter2"), std::string::npos);
  }
  // An option the subcommand does not take is unknown to it.
  EXPECT_NE(Parse({"monitor-file", "--wait", "1"}, {true, false, false}).error, "");
  // Known options with unusable values: a format that is not offered, a negative number and a word
  // where a number belongs. TakeCommonValues has to say no to them.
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
    // Twelve lower-case digits without separators, whichever way the MAC was typed; empty when the
    // text is an IP address.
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
  // The refused texts are ten digits, an address of three parts, a letter that is no hex digit,
  // and a separator in front of twelve good digits.
  for (const Case& c : cases) {
    auto t = ParseTarget(c.text);
    ASSERT_EQ(t.has_value(), c.ok) << c.text;
    if (t) {
      EXPECT_EQ(t->mac, c.mac) << c.text;
    }
  }
  // The first part sits in the highest byte: 10, 77, 1, 1 are 0x0A, 0x4D, 0x01, 0x01.
  EXPECT_EQ(*ParseTarget("10.77.1.1")->ip, 0x0A4D0101u);
}

TEST(CliArgs, PasswordFileLinesWithoutTheirBreaks) {
  auto path = std::filesystem::temp_directory_path() / "quorix-cli-pw-test";
  // One line ends in CRLF and the other in LF; both breaks must go, while the space inside "old
  // pw" stays. The temporary stream closes the file at the end of this statement, before it is
  // read.
  std::ofstream(path) << "old pw\r\nnew\n";
  PasswordRead r = ReadPasswords({PasswordSource::Kind::File, path.string()}, {"a", "b", "c"});
  std::filesystem::remove(path);
  EXPECT_EQ(r.error, "");
  // The missing confirmation repeats the new password.
  EXPECT_EQ(r.values, (std::vector<std::string>{"old pw", "new", "new"}));

  PasswordRead missing = ReadPasswords({PasswordSource::Kind::File, "/nonexistent/pw"}, {"a"});
  EXPECT_NE(missing.error, "");
  EXPECT_TRUE(missing.values.empty());
  // Empty text gives an empty list, not two blank passwords.
  EXPECT_TRUE(PasswordLines("", 2).empty());
}

TEST(CliArgs, OutputAndRetryOptions) {
  ParsedArgs a = Parse({"set", "--fields=ip,ok", "--no-header", "--quiet", "--retries", "3"},
                       {.format = true, .wait = true, .password = true, .retries = true});
  ASSERT_EQ(a.error, "");
  CommonValues v;
  ASSERT_TRUE(TakeCommonValues(a, v));
  EXPECT_EQ(v.output.fields, (std::vector<std::string>{"ip", "ok"}));
  EXPECT_FALSE(v.output.header);
  EXPECT_TRUE(v.output.quiet);
  EXPECT_EQ(v.retries, 3);
  // Retries below zero, above the accepted range or not a number, and a trailing comma that leaves
  // an empty field name.
  for (std::string bad : {"--retries=-1", "--retries=11", "--retries=two", "--fields=ip,"}) {
    ParsedArgs b = Parse({"set", bad}, {.format = true, .retries = true});
    CommonValues w;
    // Either stage may refuse. When parsing already failed, && skips TakeCommonValues.
    EXPECT_FALSE(b.error.empty() && TakeCommonValues(b, w)) << bad;
  }
  // Where a command has no retries or formats, the options are unknown to it.
  EXPECT_NE(Parse({"monitor-file", "--retries", "1"}, {.format = true}).error, "");
  EXPECT_NE(Parse({"set", "--no-header"}, {.wait = true}).error, "");
}

TEST(CliArgs, TargetAddressesOfAnIpOrASubnet) {
  struct Case {
    std::string text;
    std::string error;
    size_t count;
    std::string first, last;
  } cases[] = {
      {"10.99.1.1", "", 1, "10.99.1.1", "10.99.1.1"},
      {"10.99.1.0/30", "", 2, "10.99.1.1", "10.99.1.2"},
      {"10.99.1.77/24", "", 254, "10.99.1.1", "10.99.1.254"},
      {"10.99.1.6/31", "", 2, "10.99.1.6", "10.99.1.7"},
      {"10.99.0.0/20", "", 4094, "10.99.0.1", "10.99.15.254"},
      {"10.99.0.0/19", "at most 4096 target addresses (a /20)", 0, "", ""},
      {"10.99.1.1/33", "not an IP address or subnet: 10.99.1.1/33", 0, "", ""},
      {"10.99.1/24", "not an IP address or subnet: 10.99.1/24", 0, "", ""},
      {"255.255.255.255", "not a host address: 255.255.255.255", 0, "", ""},
      {"127.0.0.1", "not a host address: 127.0.0.1", 0, "", ""},
      {"224.0.1.1", "not a host address: 224.0.1.1", 0, "", ""},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> out;
    EXPECT_EQ(AddTargetAddresses(c.text, out), c.error) << c.text;
    // A refused text has no addresses, so front() and back() below must not be reached.
    if (!c.error.empty()) continue;
    ASSERT_EQ(out.size(), c.count) << c.text;
    EXPECT_EQ(DottedText(out.front()), c.first);
    EXPECT_EQ(DottedText(out.back()), c.last);
  }
  // Together no more than the limit either.
  std::vector<uint32_t> out;
  // The list is added to across calls: 4094 addresses here and 2 from the /30 make exactly 4096,
  // which is still accepted; the /29 would go past it.
  EXPECT_EQ(AddTargetAddresses("10.98.0.0/20", out), "");
  EXPECT_EQ(AddTargetAddresses("10.99.0.0/30", out), "");
  EXPECT_NE(AddTargetAddresses("10.99.1.0/29", out), "");
}

// Refusals before anything is sent: the exit status and the text a user reads.
TEST(CliArgs, PollRefusesAddressesThatAreNotHostsAndTooShortIntervals) {
  // "nan" needs its own case because a comparison with NaN is false, so a plain "less than 0.2"
  // test would let it through. "2s" starts with a number but does not end with it.
  struct Case {
    std::vector<std::string> words;
    std::string error;
  } cases[] = {
      {{"poll", "255.255.255.255"}, "Invalid IP address. 255.255.255.255"},
      {{"poll", "10.77.1.1", "0.0.0.0"}, "Invalid IP address. 0.0.0.0"},
      {{"poll", "127.0.0.1"}, "Invalid IP address. 127.0.0.1"},
      {{"poll", "224.0.0.1"}, "Invalid IP address. 224.0.0.1"},
      {{"poll", "--watch", "--interval", "0.0001", "10.77.1.1"},
       "--interval must be 0.2 seconds or more"},
      {{"poll", "--watch", "--interval", "nan", "10.77.1.1"},
       "--interval must be 0.2 seconds or more"},
      {{"poll", "--watch", "--for", "0", "10.77.1.1"}, "bad --for"},
      {{"poll", "--watch", "--for", "2s", "10.77.1.1"}, "bad --for"},
      {{"poll", "--fields", "ip,speed", "10.77.1.1"}, "unknown field: speed"},
  };
  for (Case& c : cases) {
    std::vector<char*> argv;
    for (std::string& w : c.words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::ostringstream err;
    auto* old = std::cerr.rdbuf(err.rdbuf());
    int status = RunPoll(static_cast<int>(c.words.size()), argv.data());
    // Put back before err is destroyed and before the expectations run, so std::cerr never points
    // to a dead buffer.
    std::cerr.rdbuf(old);
    EXPECT_EQ(status, kExitUsage) << c.error;
    EXPECT_EQ(err.str().rfind("quorix-cli: " + c.error, 0), 0u) << err.str();
  }
}

}  // namespace
}  // namespace quorix::cli
