// quorix-cli against the switch simulator in the lab: what a script sees (output,
// exit status) and what the switches received and stored.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "firmware/upgrade_trigger.h"
#include "lab/cli/cli_process.h"
#include "lab/devices/lab_app.h"
#include "lab/support/lab_support.h"
#include "platform/file_io.h"
#include "protocol/mgmt.h"
#include "settings/define_ecf.h"
#include "settings/settings.h"

namespace quorix::lab {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The stream is a temporary that is flushed and closed at the end of its statement, so the file is
// complete before a command gets its path. An existing file of the same name is truncated, which
// lets tests and loop passes reuse a name such as "pw" or "changing.hex".
std::string WriteWorkFile(const std::string& name, const std::string& content) {
  std::filesystem::path p = CliWorkFolder() / name;
  std::ofstream(p, std::ios::binary) << content;
  return p.string();
}

// The same size and seed give the same bytes in each run, so a failure can be repeated. Two seeds
// give two different images of equal length, which the test that replaces a file during an upload
// relies on.
std::string RandomImage(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
  return bytes;
}

// The bytes a switch stored; empty when it stored nothing.
std::string Stored(const Simulator& sim, const std::string& mac, const std::string& name) {
  // A file that does not exist leaves the stream without data, so the iterators yield an empty
  // string rather than an error. Callers use that both to check that nothing was stored and to
  // wait for a file to appear.
  std::ifstream in(sim.StoredFile(mac, name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// With exceptions switched off, text that is not JSON comes back as a discarded value, and the
// failed expectation prints the text. The test is not stopped here, so callers still check the
// type or size before they rely on the content.
json ParseJson(const std::string& text) {
  json j = json::parse(text, nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << text;
  return j;
}

// Returns the first element whose key holds value, as a pointer into the array: it is valid only
// while that array lives unchanged, so never pass a temporary. An element without the key counts
// as holding an empty string; a key holding something other than a string makes value() throw.
const json* FindBy(const json& array, const std::string& key, const std::string& value) {
  for (const json& e : array) {
    if (e.value(key, "") == value) return &e;
  }
  // Callers that read through the result assert that it is not null first.
  return nullptr;
}

// --- discovery ---

TEST(CliLab, DiscoverTwoSubnetsListsAll256OnceWithTheirFields) {
  // 128 switches behind eth0, 127 behind eth1 and one configured for a subnet the PC
  // does not have, which can only answer by broadcast.
  std::string foreign = WriteWorkFile(
      "foreign.cfg", "ip=192.168.77.7 prefix=24 mac=02aa00000007 reply=foreign system=far\n");
  // The counts add up to the 256 expected below: 128 here, 127 in the second simulator and one
  // from its configuration file. The last argument switches the datagram record off, as this test
  // does not read it.
  Simulator a("sw1",
              {"--count", "128", "--first-ip", "10.77.3.1", "--prefix", "16", "--add-addresses",
               "eth0", "--quiet"},
              false);
  Simulator b("sw2",
              {"--count", "127", "--first-ip", "10.78.3.1", "--prefix", "16", "--config", foreign,
               "--add-addresses", "eth0", "--quiet"},
              false);
  ASSERT_TRUE(a.running() && b.running());

  // The default wait.
  CliResult r = RunCli({"discover", "--format", "json"});
  // Asserted rather than expected, since the checks below would only repeat the failure on output
  // that is not a list.
  ASSERT_EQ(r.status, 0) << r.err;
  json list = ParseJson(r.out);
  ASSERT_TRUE(list.is_array());
  EXPECT_EQ(list.size(), 256u);
  // The list's size alone would pass with one switch listed twice and another left out. Collecting
  // the MACs in a set catches that, because a duplicate would leave 255 of them.
  std::set<std::string> macs;
  for (const json& e : list) macs.insert(e.value("mac", ""));
  EXPECT_EQ(macs.size(), 256u) << "a switch listed twice";

  const json* first = FindBy(list, "ip", "10.77.3.1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(*first, json::parse(R"({"mac":"02510a4d0301","ip":"10.77.3.1","version":"2.001.002",
      "product":"QS-2400 Managed Switch","system_name":"switch-001","ip_mode":"Static",
      "location":"lab","mask":"255.255.0.0","gateway":"0.0.0.0","group_interval":"125",
      "revision":2,"loader_mode":false})"));
  EXPECT_NE(FindBy(list, "ip", "10.78.3.127"), nullptr);
  const json* far = FindBy(list, "mac", "02aa00000007");
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(far->value("ip", ""), "192.168.77.7");
  // The mask is derived from prefix=24 in the configuration line.
  EXPECT_EQ(far->value("mask", ""), "255.255.255.0");
  EXPECT_EQ(far->value("system_name", ""), "far");

  // The foreign switch is changed as one of the Discovery List: by broadcast and
  // multicast, its answer matched by MAC and sequence.
  CliResult set = RunCli({"set", "02aa00000007", "--name", "far-2", "--password-stdin"}, "admin\n");
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "Set Successful\n");

  // The same list as CSV: a header and one record per switch.
  CliResult csv = RunCli({"discover", "--format", "csv", "--wait", "2"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  // Finding the text at position 0 means that the output starts with it, so this fixes the column
  // order and the CRLF line end as well as the names.
  EXPECT_EQ(csv.out.rfind("mac,ip,version,product,system_name,ip_mode,location,mask,gateway,"
                          "group_interval,revision,loader_mode\r\n",
                          0),
            0u);
  // One header and 256 records make 257 lines; a line break inside a field would raise the count.
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 257);
  EXPECT_NE(csv.out.find("02aa00000007,192.168.77.7,"), std::string::npos);
  // The new name comes from a fresh discovery, so the switch itself kept the change and the
  // command did not merely report success.
  EXPECT_NE(csv.out.find(",far-2,"), std::string::npos);
}

// --- poll ---

TEST(CliLab, PollWatchReportsASilentSwitchOnceAndItsReturnOnce) {
  Simulator steady("sw1", {"--count", "1", "--first-ip", "10.77.1.1", "--quiet"}, false);
  auto flaky = std::make_unique<Simulator>(
      "sw2", std::vector<std::string>{"--count", "1", "--first-ip", "10.77.1.2", "--quiet"}, false);
  ASSERT_TRUE(steady.running() && flaky->running());

  CliProcess watch({"poll", "--watch", "--interval", "1", "--for", "9", "--format", "json",
                    "10.77.1.1", "10.77.1.2"});
  std::this_thread::sleep_for(seconds(2));
  flaky->Stop();
  std::this_thread::sleep_for(milliseconds(3500));
  flaky = std::make_unique<Simulator>(
      "sw2", std::vector<std::string>{"--count", "1", "--first-ip", "10.77.1.2", "--quiet"}, false);
  CliResult r = watch.Wait(seconds(20));
  ASSERT_EQ(r.status, 0) << r.err;

  std::map<std::string, std::vector<std::string>> states;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    json j = ParseJson(line);
    states[j.value("ip", "")].push_back(j.value("state", ""));
    EXPECT_FALSE(j.value("time", "").empty());
  }
  EXPECT_EQ(states["10.77.1.1"], (std::vector<std::string>{"alive"})) << r.out;
  EXPECT_EQ(states["10.77.1.2"], (std::vector<std::string>{"alive", "not alive", "alive"}))
      << r.out;
}

// No simulator has the address 10.77.9.9. Its row still appears, with the MAC and name columns
// empty, and exit status 3 tells a script that the run worked but a switch did not answer.
TEST(CliLab, PollOnceExitsThreeWhenSomeSwitchIsSilent) {
  Simulator sim("sw1", {"--count", "1", "--first-ip", "10.77.1.1", "--quiet"}, false);
  CliResult r =
      RunCli({"poll", "--once", "--wait", "1.5", "--format", "csv", "10.77.1.1", "10.77.9.9"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.out.find("10.77.1.1,02510a4d0101,switch-001,alive\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("10.77.9.9,,,not alive\r\n"), std::string::npos) << r.out;

  // The run is also expected to end by itself without --once, with status 0 when the only switch
  // named answers.
  CliResult all = RunCli({"poll", "--wait", "1.5", "10.77.1.1"});
  EXPECT_EQ(all.status, 0) << all.err;
}

TEST(CliLab, PollOnceAndDiscoverExpectEndAsSoonAsTheSwitchesAnswered) {
  Simulator sim("sw1",
                {"--count", "2", "--first-ip", "10.77.4.1", "--prefix", "16", "--add-addresses",
                 "eth0", "--quiet"},
                false);
  // A wait far longer than the run's limit: only an early end gives a result.
  CliResult poll =
      RunCli({"poll", "--once", "--wait", "60", "10.77.4.1", "10.77.4.2"}, "", seconds(20));
  // The run is limited to 20 s while --wait allows 60 s, so status 0 can only come from stopping
  // once both switches had answered.
  EXPECT_EQ(poll.status, 0) << poll.err;
  CliResult found = RunCli({"discover", "--expect", "2", "--wait", "60", "--format", "csv",
                            "--fields", "ip,system_name", "--no-header"},
                           "", seconds(20));
  EXPECT_EQ(found.status, 0) << found.err;
  // The exact comparison fixes the order of the rows too: the lower address comes first.
  EXPECT_EQ(found.out, "10.77.4.1,switch-001\r\n10.77.4.2,switch-002\r\n");
  // Fewer than expected within the wait: the list, and exit 3.
  CliResult fewer = RunCli({"discover", "--expect", "3", "--wait", "1", "--format", "json"});
  // Two switches answer where three are expected, so the full second passes. The list is still
  // printed, and the status alone carries the shortfall.
  EXPECT_EQ(fewer.status, 3) << fewer.err;
  EXPECT_EQ(ParseJson(fewer.out).size(), 2u);
  CliResult quiet = RunCli({"poll", "--quiet", "--wait", "1", "10.77.4.1", "10.77.9.9"});
  // With --quiet the exit status is the only result, so it has to stay 3 although nothing is
  // printed.
  EXPECT_EQ(quiet.status, 3);
  EXPECT_EQ(quiet.out, "");
}

// The default table on an 80-column terminal, and every column with -o wide
// (here before the command).
TEST(CliLab, DiscoverTableFitsEightyColumnsAndWideHasThemAll) {
  Simulator sim("sw1",
                {"--count", "2", "--first-ip", "10.77.4.1", "--prefix", "16", "--add-addresses",
                 "eth0", "--quiet"},
                false);
  CliProcess narrow({"discover", "--expect", "2", "--wait", "60"}, "", "", {"COLUMNS=80"});
  CliResult r = narrow.Wait(seconds(20));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "MAC Address   IP Address  Protocol Version  Product Name            System Name\n"
            "02510a4d0401  10.77.4.1   2.001.002         QS-2400 Managed Switch  switch-001\n"
            "02510a4d0402  10.77.4.2   2.001.002         QS-2400 Managed Switch  switch-002\n");
  CliProcess wide({"-o", "wide", "discover", "--expect", "2", "--wait", "60"}, "", "",
                  {"COLUMNS=80"});
  CliResult all = wide.Wait(seconds(20));
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out.substr(0, all.out.find('\n')),
            "MAC Address   IP Address  Protocol Version  Product Name            System Name  "
            "IP Mode  Location  Subnet Mask  Gateway  Group Interval  Revision  Loader");
}

TEST(CliLab, AHostileSwitchNameReachesTableAndCsvDefused) {
  // "=cmd", an OSC title sequence with ESC and BEL, a raw C1 byte (0x9B), 0xFF, a
  // right-to-left override (U+202E), then "end".
  Simulator sim(
      "sw1",
      {"--count", "1", "--first-ip", "10.77.4.1", "--prefix", "16", "--set",
       "system-hex=3d636d641b5d303b78079bffe280ae656e64", "--add-addresses", "eth0", "--quiet"},
      false);
  // Both formats are checked, since the name must be harmless on a terminal as well as in a file.
  for (const char* format : {"table", "csv"}) {
    CliResult r = RunCli({"discover", "--expect", "1", "--format", format, "--fields",
                          "ip,system_name", "--no-header"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* bad : {"\x1b", "\x07", "\xe2\x80\xae"})
      EXPECT_EQ(r.out.find(bad), std::string::npos) << format << ": " << r.out;
    // The bytes are read as unsigned char: as a signed char 0x9B would be negative and never equal
    // the constant, and the check would pass whatever was printed.
    for (unsigned char c : r.out) {
      EXPECT_NE(c, 0x9B) << format;
      EXPECT_NE(c, 0xFF) << format;
    }
    // The tail of the name must survive, so replacing the bad bytes and not cutting the text at
    // the first of them is what passes. The next check looks for the UTF-8 form of the replacement
    // character.
    EXPECT_NE(r.out.find("end"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\xef\xbf\xbd"), std::string::npos) << "no U+FFFD: " << r.out;
  }
  // A spreadsheet opening the CSV sees text, not a formula.
  CliResult csv = RunCli(
      {"discover", "--expect", "1", "--format", "csv", "--fields", "system_name", "--no-header"});
  // Without a header the field is the very start of the output, so the apostrophe has to be its
  // first character.
  EXPECT_EQ(csv.out.rfind("'=cmd", 0), 0u) << csv.out;
}

TEST(CliLab, PollWatchAfterAPausePrintsNoCatchUpRounds) {
  Simulator sim("sw1",
                {"--count", "2", "--first-ip", "10.77.4.1", "--prefix", "16", "--add-addresses",
                 "eth0", "--quiet"},
                false);
  CliProcess watch({"poll", "--watch", "--interval", "1", "--for", "8", "--format", "csv",
                    "10.77.4.1", "10.77.4.2"});
  std::this_thread::sleep_for(seconds(2));
  // Stopped for more than three intervals, as by Ctrl+Z or SIGSTOP.
  watch.Signal(SIGSTOP);
  std::this_thread::sleep_for(seconds(4));
  watch.Signal(SIGCONT);
  CliResult r = watch.Wait(seconds(20));
  ASSERT_EQ(r.status, 0) << r.err;
  // The header, then each switch alive once: no "not alive" after the pause.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
  EXPECT_NE(r.out.find(",10.77.4.1,02510a4d0401,switch-001,alive\r\n"), std::string::npos);
  EXPECT_NE(r.out.find(",10.77.4.2,02510a4d0402,switch-002,alive\r\n"), std::string::npos);
}

// unshare needs the right to create a network namespace. Each of the three commands must fail with
// status 1 and exactly this text, so neither an empty list nor, for set with its empty standard
// input, a complaint about the password may come first.
TEST(CliLab, NoInterfaceToSendFromIsAnErrorNotAnEmptyList) {
  // A network namespace of its own, with nothing but a loopback that is down.
  const std::string exe = (CliWorkFolder() / "quorix-cli").string();
  const std::string out = (CliWorkFolder() / "alone.out").string();
  for (const char* command : {"discover --wait 0.2", "poll --wait 0.2 10.77.1.1",
                              "set 10.77.1.1 --name x --password-stdin </dev/null"}) {
    EXPECT_EQ(Shell("unshare -n " + exe + " " + command + " >" + out + " 2>&1"), 1) << command;
    std::ifstream in(out);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text,
              "quorix-cli: no network interface with an IPv4 address is up: nothing can "
              "be sent\n")
        << command;
  }
}

// --- change requests ---

TEST(CliLab, SetRefusesBadInputWithTheDialogTextsAndSendsNothing) {
  // The datagram record stays on here, since the last check of the test reads it.
  Simulator sim("sw1", {"--count", "1", "--first-ip", "10.77.1.1", "--quiet"});
  struct Case {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{"--ip", "10.77.1.50", "--mask", "255.0.255.0"}, "Invalid subnet mask."},
      {{"--mask", "255.255.255.255"}, "Invalid subnet mask."},
      {{"--ip", "127.0.0.9"}, "Invalid IP address."},
      {{"--name", "a|b"}, "Please input valid system name."},
      {{"--group-interval", "50"},
       "Group Interval value must between 120-1225\n0 means disable switch group interval"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"set", "10.77.1.1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("--password-stdin");
    CliResult r = RunCli(args, "admin\n");
    // Status 2 marks input refused by the command itself; a refusal by the switch gives 1.
    EXPECT_EQ(r.status, 2) << c.text;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
  }
  // The password is never taken from the command line.
  CliResult argv = RunCli({"set", "10.77.1.1", "--name", "x", "--password=admin"});
  EXPECT_EQ(argv.status, 2);
  // The error message must not repeat the argument either, or the password would end up in logs.
  EXPECT_EQ(argv.err.find("admin"), std::string::npos);
  // The record covers all the runs above and must be empty altogether, so these inputs have to be
  // refused before even a discovery is sent.
  EXPECT_TRUE(sim.Record().empty()) << "a datagram reached the switch";
}

// What the dialog would not send for the switch is refused after the discovery,
// before any change request: over-long texts, a mode button it disables, an
// address in DHCP mode, a field the switch's settable options exclude.
TEST(CliLab, SetRefusesWhatTheDialogWouldNotSendForTheSwitch) {
  // sw1's switch does not take a system name; sw2's is in DHCP mode, without the
  // three-way mode choice or the group interval.
  Simulator sw("sw1",
               {"--count", "1", "--first-ip", "10.77.1.1", "--set", "settable=1,3-10", "--quiet"});
  // This switch differs from the other in both respects the cases need: its options include the
  // system name, and its addresses are under DHCP.
  Simulator dhcp("sw2", {"--count", "1", "--first-ip", "10.77.1.2", "--set", "settable=1-10",
                         "--set", "ip-mode=dhcp", "--quiet"});
  // "sixteen-chars-xy" is 16 characters, one over the limit, and the location of 31 is one over
  // 30. The first case also names a field this switch excludes, yet expects the text about length,
  // while the short name "edge" gets the one about options: the length is judged first.
  struct Case {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{"10.77.1.1", "--name", "sixteen-chars-xy"}, "the system name is at most 15 characters"},
      {{"10.77.1.1", "--location", std::string(31, 'L')}, "the location is at most 30 characters"},
      {{"10.77.1.2", "--ip", "10.77.1.70"},
       "the IP address, subnet mask and gateway stay while the IP mode is DHCP"},
      {{"10.77.1.2", "--ip-mode", "bootp"}, "this switch does not let its IP mode be set to that"},
      {{"10.77.1.2", "--ip-mode", "static", "--group-interval", "300"},
       "this switch's settable options exclude its group interval"},
      {{"10.77.1.1", "--name", "edge"}, "this switch's settable options exclude its system name"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"set"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The options are added after the case's own arguments. The switch has to answer the discovery
    // within the wait, as its mode and settable options decide these refusals.
    args.insert(args.end(), {"--wait", "1.5", "--password-stdin"});
    CliResult r = RunCli(args, "admin\n");
    EXPECT_EQ(r.status, 2) << c.text << ": " << r.err;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
  }
  // Unlike in the test before, the record cannot be empty, because the discovery does reach the
  // switches. Only received management datagrams with one of the change request codes count as a
  // failure.
  for (const Simulator* sim : {&sw, &dhcp})
    for (const RecordLine& l : sim->Record())
      EXPECT_FALSE(l.rx && l.mgmt && (l.Code() == 3 || l.Code() == 7 || l.Code() == 14))
          << "a change request reached " << l.destination;
}

TEST(CliLab, ChangeRequestsSucceedOrGiveTheSwitchText) {
  // The steps below build on each other: the first switch's password goes from "secret" to "n3w",
  // and the second switch's address changes twice. Moving a step means adapting the password or
  // address that later ones use.
  Simulator sim("sw1", {"--count", "1", "--first-ip", "10.77.1.1", "--set", "password=secret",
                        "--add-addresses", "eth0", "--quiet"});
  Simulator dhcp("sw2", {"--count", "1", "--first-ip", "10.77.1.2", "--set", "revision=3", "--set",
                         "settable=1-10", "--set", "ip-mode=dhcp", "--set", "dhcp-pool=10.77.5.1",
                         "--set", "password=pw", "--add-addresses", "eth0", "--quiet"});
  const std::string file = WriteWorkFile("pw", "secret\n");

  CliResult wrong = RunCli({"set", "10.77.1.1", "--name", "core", "--password-stdin"}, "nope\n");
  // The request was sent and the switch refused it, hence status 1 and not 2.
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("Password incorrect."), std::string::npos) << wrong.err;

  // The switch is named by its MAC with colons, though listings print it without. The password
  // file ends in a newline, which must not count as part of the password.
  CliResult ok = RunCli({"set", "02:51:0a:4d:01:01", "--name", "core", "--location", "rack 4",
                         "--password-file", file});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "Set Successful\n");
  // The password never appears in what the command printed.
  EXPECT_EQ((ok.out + ok.err).find("secret"), std::string::npos);

  // Standard input carries three lines: the current password, the new one and its confirmation.
  CliResult pw = RunCli({"password", "10.77.1.1", "--password-stdin"}, "secret\nn3w\nn3w\n");
  EXPECT_EQ(pw.status, 0) << pw.err;
  CliResult old = RunCli({"set", "10.77.1.1", "--name", "x", "--password-file", file});
  // The old password must now fail, which proves that the switch took the new one. The refused
  // name "x" must not stick either: the listing at the end still expects "core".
  EXPECT_EQ(old.status, 1);
  EXPECT_NE(old.err.find("Password incorrect."), std::string::npos);
  CliResult mismatch = RunCli({"password", "10.77.1.1", "--password-stdin"}, "n3w\na\nb\n");
  // The two new passwords differ, so this is refused as bad input with status 2, although the
  // current password is right.
  EXPECT_EQ(mismatch.status, 2);
  EXPECT_NE(mismatch.err.find("Confirm password fail"), std::string::npos);

  CliResult refresh = RunCli({"dhcp-refresh", "10.77.1.2", "--password-stdin"}, "pw\n");
  EXPECT_EQ(refresh.status, 0) << refresh.err;
  // The refreshed switch answers at the address its DHCP pool gave it.
  EXPECT_EQ(RunCli({"poll", "--once", "--wait", "1.5", "10.77.5.1"}).status, 0);
  // Back to static: the IP mode change with the new addresses.
  CliResult toStatic =
      RunCli({"set", "02510a4d0102", "--ip-mode", "static", "--ip", "10.77.1.60", "--mask",
              "255.255.0.0", "--gateway", "10.77.0.254", "--password-stdin"},
             "pw\n");
  EXPECT_EQ(toStatic.status, 0) << toStatic.err;
  CliResult notDhcp = RunCli({"dhcp-refresh", "10.77.1.1", "--password-stdin"}, "n3w\n");
  // The first switch is in static mode, so there is no lease to refresh and the command is refused
  // with status 2.
  EXPECT_EQ(notDhcp.status, 2);

  // A new discovery reads the final state from the switches themselves, after all accepted and
  // refused changes.
  CliResult list = RunCli({"discover", "--format", "json", "--wait", "1.5"});
  json j = ParseJson(list.out);
  const json* core = FindBy(j, "mac", "02510a4d0101");
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->value("system_name", ""), "core");
  EXPECT_EQ(core->value("location", ""), "rack 4");
  const json* refreshed = FindBy(j, "mac", "02510a4d0102");
  ASSERT_NE(refreshed, nullptr);
  EXPECT_EQ(refreshed->value("ip", ""), "10.77.1.60");
  EXPECT_EQ(refreshed->value("ip_mode", ""), "Static");
  EXPECT_EQ(refreshed->value("gateway", ""), "10.77.0.254");
}

TEST(CliLab, RetriesCarryChangeRequestsThroughLoss) {
  // The switch ignores 30 % of what it hears (its find too).
  Simulator sim("sw1", {"--count", "1", "--first-ip", "10.77.1.1", "--set", "drop=0.3", "--set",
                        "seed=5", "--set", "password=secret", "--quiet"});
  // Counts the runs that needed more than one send. The fixed seed and the six retries keep the
  // test steady: at 30 % loss, six datagrams in a row are dropped with a chance of 0.3^6, about
  // 0.07 %.
  int resent = 0;
  for (int i = 0; i < 8; ++i) {
    CliResult r = RunCli({"set", "10.77.1.1", "--name", "n" + std::to_string(i), "--retries", "6",
                          "--wait", "0.5", "--format", "json", "--password-stdin"},
                         "secret\n");
    ASSERT_EQ(r.status, 0) << i << ": " << r.err;
    json j = ParseJson(r.out);
    ASSERT_EQ(j.size(), 1u) << r.out;
    EXPECT_EQ(j[0].value("result", ""), "Set Successful");
    // The default given to value() is the opposite of what is expected, so a row without the field
    // fails too. The check of the refusal below does the same with true.
    EXPECT_EQ(j[0].value("ok", false), true);
    EXPECT_EQ(j[0].value("mac", ""), "02510a4d0101");
    resent += j[0].value("sends", 0) > 1;
  }
  // Without this check the test would also pass if the drop setting had no effect, and would then
  // say nothing about retries.
  EXPECT_GT(resent, 0) << "no request was lost: the loss was not in effect";
  // A refusal is a row too, with the switch's text, and exit 1.
  CliResult wrong = RunCli({"password", "10.77.1.1", "--retries", "6", "--wait", "0.5", "--format",
                            "json", "--password-stdin"},
                           "nope\nn3w\nn3w\n");
  EXPECT_EQ(wrong.status, 1);
  json j = ParseJson(wrong.out);
  ASSERT_EQ(j.size(), 1u) << wrong.out;
  EXPECT_EQ(j[0].value("ok", true), false);
  // Only the start is compared, as the result may carry more after the switch's text.
  EXPECT_EQ(j[0].value("result", "").rfind("Password incorrect.", 0), 0u);
  CliResult quiet = RunCli({"set", "10.77.1.1", "--name", "q", "--retries", "6", "--wait", "0.5",
                            "--quiet", "--password-stdin"},
                           "secret\n");
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
}

// A switch behind a router: it hears unicast only (broadcasts stay on the PC's
// segment), so only a unicast poll finds it.
struct CliRouted : ::testing::Test {
  // The switch node gets a second address in a subnet of its own, and the PC side a route to that
  // subnet through the node's first address, 10.77.1.1. The node thus plays both the router and
  // the switch behind it.
  CliRouted() {
    Shell("ip addr add 10.99.1.1/24 dev eth0", "sw1");
    Shell("ip route add 10.99.1.0/24 via 10.77.1.1 dev eth0");
  }
  // Errors are dropped and "true" ends each command, so the cleanup also runs through when the
  // setup was only half done. A simulator local to the test body is destroyed before this
  // destructor runs, so its address is not removed while it is in use.
  ~CliRouted() override {
    Shell("ip route del 10.99.1.0/24 2>/dev/null; true");
    Shell("ip addr del 10.99.1.1/24 dev eth0 2>/dev/null; true", "sw1");
  }
};

TEST_F(CliRouted, ASwitchBehindARouterIsFoundAndChangedByUnicast) {
  // Binding to the one unicast address is what makes the simulator deaf to broadcasts. The upgrade
  // wait settings matter only if an upload starts, which this test expects not to happen.
  Simulator sim("sw1", {"--bind", "10.99.1.1", "--count", "1", "--first-ip", "10.99.1.1",
                        "--prefix", "24", "--set", "reply=unicast", "--set", "password=secret",
                        "--set", "wait-a=1", "--set", "wait-b=1", "--quiet"});
  CliResult broadcast = RunCli({"discover", "--wait", "1", "--format", "json"});
  EXPECT_EQ(ParseJson(broadcast.out).size(), 0u) << "the switch heard a broadcast";

  // The limit of 15 s is below the 20 s wait, so the sweep of the /24 passes only if --expect ends
  // it as soon as the one switch answers.
  CliResult targeted = RunCli({"discover", "--target", "10.99.1.0/24", "--expect", "1", "--wait",
                               "20", "--format", "csv", "--fields", "mac,ip"},
                              "", seconds(15));
  EXPECT_EQ(targeted.status, 0) << targeted.err;
  EXPECT_EQ(targeted.out, "mac,ip\r\n02510a630101,10.99.1.1\r\n");

  // No target option is given here: the address of the switch alone must be enough to reach it by
  // unicast.
  CliResult set = RunCli({"set", "10.99.1.1", "--name", "far", "--password-stdin"}, "secret\n");
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "Set Successful\n");
  CliResult after = RunCli({"discover", "--target", "10.99.1.1", "--format", "json"});
  json j = ParseJson(after.out);
  ASSERT_EQ(j.size(), 1u) << after.out;
  EXPECT_EQ(j[0].value("system_name", ""), "far");

  // Found, then refused by the window's own rule for uploads (TFTP stays in the subnet).
  const std::string path = WriteWorkFile("routed.hex", RandomImage(30 * 1024 + 3, 21));
  CliResult up = RunCli({"upgrade", "--file", path, "10.99.1.1", "--password-stdin", "--format",
                         "csv", "--fields", "switch,verdict"},
                        "secret\n", seconds(60));
  // The refusal is a verdict for this switch, printed as a row, and not a usage error, hence
  // status 1.
  EXPECT_EQ(up.status, 1) << up.err;
  EXPECT_EQ(up.out,
            "switch,verdict\r\n10.99.1.1,The device IP and manager IP are not in the same "
            "subnet\r\n");
}

// --- upgrade ---

struct Upload {
  // The start values make the first datagram win both comparisons: 1e9 s is far above the times of
  // a test run, and 0 is below them.
  double first = 1e9, last = 0;
};

// When each switch's upload began (its write request) and ended (its last answer).
std::map<std::string, Upload> Uploads(const std::vector<RecordLine>& record) {
  std::map<std::string, Upload> out;
  for (const RecordLine& l : record) {
    if (l.mgmt) continue;
    std::string sw = l.rx ? l.destination : l.source;
    sw = sw.substr(0, sw.find(':'));
    Upload& u = out[sw];
    u.first = std::min(u.first, l.seconds);
    u.last = std::max(u.last, l.seconds);
  }
  return out;
}

// The overlap can only grow when an upload begins, so counting at each start finds the maximum.
// With uploads over 0-4, 2-6 and 5-8 s, the counts at the three starts are 1, 2 and 2, so the
// result is 2. An upload counts itself, and no uploads give 0.
int MostAtOnce(const std::map<std::string, Upload>& uploads) {
  int most = 0;
  for (const auto& [sw, u] : uploads) {
    int n = 0;
    for (const auto& [other, v] : uploads) n += v.first <= u.first && u.first <= v.last;
    most = std::max(most, n);
  }
  return most;
}

// Runs one parallel upgrade of eight switches and checks the verdicts, the stored images and the
// overlap of the uploads. It returns void because the ASSERT macros need that; a failed one leaves
// only this function.
void UpgradeEight(size_t imageSize, const std::vector<std::string>& extra, bool withRefusal) {
  const std::string image = RandomImage(imageSize, 14);
  const std::string path = WriteWorkFile("fw-image.hex", image);
  std::vector<std::string> args = {"--count",         "8",        "--first-ip", "10.77.2.1",
                                   "--prefix",        "16",       "--set",      "password=secret",
                                   "--set",           "wait-a=1", "--set",      "wait-b=1",
                                   "--add-addresses", "eth0",     "--quiet"};
  args.insert(args.end(), extra.begin(), extra.end());
  Simulator sim("sw1", args);
  std::unique_ptr<Simulator> refusing;
  std::vector<std::string> cli = {"upgrade", "--file",           path,       "--parallel",
                                  "4",       "--password-stdin", "--format", "json"};
  std::vector<std::string> named;
  // The addresses are given from 8 down to 1, so output sorted by address would not pass for
  // output in the order given.
  for (int i = 8; i >= 1; --i) named.push_back("10.77.2." + std::to_string(i));
  if (withRefusal) {
    refusing = std::make_unique<Simulator>(
        "sw2", std::vector<std::string>{"--count", "1", "--first-ip", "10.77.1.2", "--set",
                                        "result=2", "--set", "result-for=10", "--quiet"});
    // At index 3 the refusing switch is among the first four started, so its failure comes while
    // others are uploading and more are waiting. The upgrade has to go on with all of them.
    named.insert(named.begin() + 3, "10.77.1.2");
  }
  cli.insert(cli.end(), named.begin(), named.end());
  CliResult r = RunCli(cli, "secret\n", seconds(150));
  EXPECT_EQ(r.status, withRefusal ? 1 : 0) << r.err;
  json verdicts = ParseJson(r.out);
  ASSERT_EQ(verdicts.size(), withRefusal ? 9u : 8u) << r.out;
  // In the order given, each with its own upload time as a number; then the summary.
  for (size_t i = 0; i < named.size(); ++i) {
    EXPECT_EQ(verdicts[i].value("switch", ""), named[i]);
    // On a non-const object operator[] adds a null for an absent key, so a row without the time
    // fails the check and nothing is thrown.
    EXPECT_TRUE(verdicts[i]["seconds"].is_number()) << verdicts[i];
  }
  EXPECT_NE(r.err.find(withRefusal ? "8 of 9 switches upgraded, 1 failed\n"
                                   : "8 of 8 switches upgraded\n"),
            std::string::npos)
      << r.err;
  for (int i = 1; i <= 8; ++i) {
    const json* v = FindBy(verdicts, "switch", "10.77.2." + std::to_string(i));
    ASSERT_NE(v, nullptr) << i;
    EXPECT_EQ(v->value("verdict", ""), "Upgrade successful") << r.err;
    // The size is reported for each switch, not as a sum over all of them.
    EXPECT_EQ(v->value("bytes", 0), static_cast<int>(image.size()));
    // Twelve hex digits and the terminating zero fit the 16 bytes; switch 3, for example, gives
    // 02510a4d0203.
    char mac[16];
    std::snprintf(mac, sizeof mac, "02510a4d02%02x", i);
    // Comparing inside EXPECT_TRUE keeps a failure to the short message; EXPECT_EQ would print
    // both binary images.
    EXPECT_TRUE(Stored(sim, mac, "fw-image.hex") == image) << mac << " stored another image";
  }
  if (withRefusal) {
    const json* v = FindBy(verdicts, "switch", "10.77.1.2");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->value("verdict", ""), "Trigger fail");
  }
  // Up to four at a time, and more than one.
  int most = MostAtOnce(Uploads(sim.Record()));
  // The upper bound checks that --parallel 4 is kept, the lower one that the uploads do overlap.
  // The refusing switch belongs to the other simulator and is not in this record.
  EXPECT_LE(most, 4);
  EXPECT_GE(most, 2);
}

TEST(CliLab, UpgradeEightFourAtATimeStoresIdenticalImagesAndReportsEachVerdict) {
  // 204877 bytes are 400 full blocks of 512 and a last one of 77, so the end of the transfer is a
  // short block with data in it.
  UpgradeEight(200 * 1024 + 77, {}, true);
}

// The image of 24581 bytes is 49 blocks per switch, the last with 5 bytes. The fixed seed makes
// the simulator's losses repeatable.
TEST(CliLab, UpgradeEightWithFivePercentLoss) {
  // Each lost datagram costs a resend 1.5 to 3 s later, so the image is small.
  UpgradeEight(24 * 1024 + 5, {"--set", "tftp-drop=0.05", "--set", "tftp-seed=7"}, false);
}

TEST(CliLab, CtrlCEndsAnUploadCleanlyAndSaysWhatTheSwitchWasSent) {
  const std::string path = WriteWorkFile("big.hex", RandomImage(600 * 1024, 3));
  // A dropped SSH session (SIGHUP) ends it as Ctrl+C does.
  for (int signal : {SIGINT, SIGHUP}) {
    // Block 300 never arrives, so the upload is surely under way when the signal comes.
    Simulator sim("sw1", {"--count", "1", "--first-ip", "10.77.1.1", "--set", "password=secret",
                          "--set", "tftp-drop-data=300", "--quiet"});
    CliProcess p({"upgrade", "--file", path, "10.77.1.1", "--password-stdin", "--format", "csv"},
                 "secret\n");
    // The pause has to be long enough for the discovery, the trigger and the first 299 blocks, as
    // the message below names block 300.
    std::this_thread::sleep_for(seconds(4));
    const auto signalled = std::chrono::steady_clock::now();
    p.Signal(signal);
    CliResult r = p.Wait(seconds(20));
    double after =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    EXPECT_EQ(r.status, 1) << signal << r.err;
    // The bound shows that the command reacts to the signal and does not wait until its resends
    // are used up.
    EXPECT_LT(after, 6.0);
    // 300 blocks of 512 bytes are 153600, so the count includes block 300, which was sent but not
    // acknowledged. The total is 600 * 1024 = 614400.
    EXPECT_NE(r.out.find("Cancelled at 153600/614400 bytes: block 300 was not acknowledged; the "
                         "switch was sent nothing more"),
              std::string::npos)
        << signal << r.out;
    EXPECT_TRUE(Stored(sim, "02510a4d0101", "big.hex").empty());
  }
}

// The image replaced or cut while it is sent: never "Upgrade successful" for a
// switch that would store one file's head and another's tail.
TEST(CliLab, AnImageChangedDuringTheUploadEndsItInAFailure) {
  // The lambdas capture nothing, so they convert to plain function pointers. The replacement has
  // the same length as the original, so its size gives nothing away. The cut leaves 102400 bytes,
  // less than the offset of block 300 at 299 * 512 = 153088, so a read for that block finds no
  // data.
  struct Case {
    const char* what;
    void (*change)(const std::string& path);
  } cases[] = {
      {"replaced",
       [](const std::string& path) {
         WriteWorkFile("other.hex", RandomImage(600 * 1024, 5));
         // The rename puts another file at the path in one step, so there is no moment at which
         // the path is absent or half written.
         std::filesystem::rename(CliWorkFolder() / "other.hex", path);
       }},
      {"cut", [](const std::string& path) { std::filesystem::resize_file(path, 100 * 1024); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is written anew for each case, since the case before has replaced or cut it.
    const std::string path = WriteWorkFile("changing.hex", RandomImage(600 * 1024, 4));
    // Block 300 is lost until the file has changed: the resends read the file again.
    Simulator sim("sw1", {"--count", "1", "--first-ip", "10.77.1.1", "--set", "password=secret",
                          "--set", "tftp-drop-data=300", "--quiet"});
    CliProcess p({"upgrade", "--file", path, "10.77.1.1", "--password-stdin", "--format", "csv"},
                 "secret\n");
    std::this_thread::sleep_for(seconds(4));
    // By now the upload is held up at block 300, so the change falls between blocks already sent
    // and those still to be read.
    c.change(path);
    CliResult r = p.Wait(seconds(30));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out.find("Upgrade successful"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("the firmware file changed during the upload"), std::string::npos)
        << r.out;
    // The switch must not keep the part it did receive.
    EXPECT_TRUE(Stored(sim, "02510a4d0101", "changing.hex").empty());
  }
}

// The image deleted and written again with the same bytes while it is sent (a
// stick taken out and put back): another file, the same image. The upload goes
// on and the switch stores it whole.
TEST(CliLab, AnImageWrittenAgainWithTheSameBytesIsUploadedWhole) {
  const std::string image = RandomImage(600 * 1024, 6);
  const std::string path = WriteWorkFile("again.hex", image);
  // Every 600th TFTP datagram is lost and costs a resend: some 2400 of
  // them keep the upload going well past the replacement.
  Simulator sim("sw1",
                {"--count", "1", "--first-ip", "10.77.1.1", "--set", "password=secret", "--set",
                 "tftp-drop-every=600", "--set", "wait-a=1", "--set", "wait-b=1", "--quiet"});
  CliProcess p({"upgrade", "--file", path, "10.77.1.1", "--password-stdin", "--format", "csv"},
               "secret\n");
  std::this_thread::sleep_for(seconds(4));
  WriteWorkFile("again.new", image);
  std::filesystem::rename(CliWorkFolder() / "again.new", path);
  CliResult r = p.Wait(seconds(60));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Upgrade successful"), std::string::npos) << r.out;
  EXPECT_TRUE(Stored(sim, "02510a4d0101", "again.hex") == image);
}

TEST(CliLab, AClosedOutputNeitherKillsAnUploadNorLosesTheVerdicts) {
  const std::string image = RandomImage(40 * 1024 + 1, 8);
  const std::string path = WriteWorkFile("pipe.hex", image);
  Simulator sim("sw1", {"--count", "1", "--first-ip", "10.77.1.1", "--set", "password=secret",
                        "--set", "wait-a=1", "--set", "wait-b=1", "--quiet"});
  const std::string exe = (CliWorkFolder() / "quorix-cli").string();
  const std::string work = CliWorkFolder().string();
  // A file that was not written reads as an empty string, so the comparison fails and shows that.
  auto read = [&](const std::string& name) {
    std::ifstream in(work + "/" + name);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  const std::string upgrade = exe + " upgrade --file " + path + " 10.77.1.1 --password-file " +
                              WriteWorkFile("pw", "secret\n");
  // Standard output's reader is gone before the verdicts: they go to standard error.
  ASSERT_EQ(Shell("(" + upgrade + " 2>" + work + "/err; echo $? >" + work + "/status) | true"), 0);
  // The pipeline's own status is that of "true", which exits at once without reading. The
  // command's status therefore goes through a file, written by the echo inside the parentheses.
  EXPECT_EQ(read("status"), "0\n");
  EXPECT_NE(read("err").find("Upgrade successful"), std::string::npos) << read("err");
  EXPECT_NE(read("err").find("1 of 1 switches upgraded"), std::string::npos);
  // The whole image must have arrived, including the last block of a single byte: 40961 is 80 *
  // 512 + 1.
  EXPECT_TRUE(Stored(sim, "02510a4d0101", "pipe.hex") == image);

  // Standard error's reader is gone at the first log line: the upgrade stops cleanly
  // and says so on standard output.
  ASSERT_EQ(Shell("(" + upgrade + " 2>&1 >" + work + "/out; echo $? >" + work + "/status) | true"),
            0);
  // The order of the redirections matters: standard error is first pointed at the pipe, then
  // standard output at the file. The other way round both would go to the file and no reader would
  // be gone.
  EXPECT_EQ(read("status"), "1\n");
  EXPECT_NE(read("out").find("Cancelled"), std::string::npos) << read("out");
}

// What the simulator holds an uploader to: during an upload, DATA from another
// port than the write request's is refused, as a TFTP server refuses a stranger.
TEST(CliLab, SimulatorRefusesDataFromAnotherPortThanTheWriteRequests) {
  // This test talks to the switch from its own process, so it loads the settings that the command
  // line tool has in its work folder. The management port used below comes from them.
  FileBytes ecf = ReadFileBounded((CliWorkFolder() / "cfg" / "define.ecf").string(), kMaxEcfBytes);
  ASSERT_EQ(LoadSettingsFromBytes(ecf.bytes, CurrentSettings()), 0);
  // In the PC's subnet, so the answers come by unicast to the peers.
  Simulator sim("sw1", {"--count", "1", "--first-ip", "10.77.1.1", "--prefix", "16", "--set",
                        "password=secret", "--quiet"});
  const uint32_t sw = Ip("10.77.1.1");
  // All three peers share one address and leave the port to the system, so the simulator can tell
  // them apart by their port only.
  Peer mgmt("pc", Ip("10.77.0.1"), 0);
  Peer a("pc", Ip("10.77.0.1"), 0), b("pc", Ip("10.77.0.1"), 0);
  ASSERT_TRUE(mgmt.ok() && a.ok() && b.ok());
  std::array<uint8_t, kDatagramSize> trigger{};
  // The builder returns the length of the message, and only that many bytes of the buffer are
  // sent.
  size_t n = BuildUpgradeTrigger(trigger, "02510a4d0101", 5, false, "secret");
  ASSERT_TRUE(
      mgmt.SendTo(sw, CurrentSettings().DevicePort(), {trigger.begin(), trigger.begin() + n}));
  auto accepted = mgmt.Receive(milliseconds(2000));
  ASSERT_TRUE(accepted);
  EXPECT_EQ(DecodeHeader(accepted->bytes).command, kReplyUpgradeTrigger);

  // A TFTP write request: opcode 2, the file name "fw" and the mode "octet", each ended by a zero.
  // Sending it from the first peer makes that peer's port the one the upload belongs to.
  std::vector<uint8_t> wrq = {0, 2, 'f', 'w', 0, 'o', 'c', 't', 'e', 't', 0};
  ASSERT_TRUE(a.SendTo(sw, 69, wrq));
  auto ack0 = a.Receive(milliseconds(2000));
  ASSERT_TRUE(ack0);
  // Opcode 4 with block number 0 accepts the write request.
  EXPECT_EQ(Hex(ack0->bytes), "00040000");
  // Opcode 3, block 1 and two bytes of data. Being shorter than 512 bytes, the block is also the
  // last one, so if it were accepted from the wrong peer the upload would end there.
  std::vector<uint8_t> data = {0, 3, 0, 1, 'x', 'y'};
  ASSERT_TRUE(b.SendTo(sw, 69, data));
  auto stranger = b.Receive(milliseconds(2000));
  ASSERT_TRUE(stranger);
  // Opcode 5 is a TFTP error, and its code 5 stands for an unknown transfer ID; the readable text
  // follows after these four bytes.
  EXPECT_EQ(Hex({stranger->bytes.begin(), stranger->bytes.begin() + 4}), "00050005");
  EXPECT_EQ(
      Text({stranger->bytes.begin() + 4, stranger->bytes.end()}).rfind("Unknown transfer ID", 0),
      0u);
  // The upload goes on from its own port and stores only its own data.
  ASSERT_TRUE(a.SendTo(sw, 69, data));
  // The same data is sent from the right port, still to port 69. The acknowledgement of block 1
  // shows that the refused datagram did not end or disturb the upload.
  auto ack1 = a.Receive(milliseconds(2000));
  ASSERT_TRUE(ack1);
  EXPECT_EQ(Hex(ack1->bytes), "00040001");
  // The image is stored just after the final acknowledgement went out.
  std::string stored;
  // Checks up to 100 times at 20 ms, about 2 s in all, and stops as soon as the file has content.
  for (int i = 0; i < 100 && stored.empty(); ++i) {
    std::this_thread::sleep_for(milliseconds(20));
    stored = Stored(sim, "02510a4d0101", "fw");
  }
  EXPECT_EQ(stored, "xy");
}

// --- monitor-file ---

TEST(CliLab, MonitorFileAddRemoveExport) {
  const std::string file = (CliWorkFolder() / "monitor.cfg").string();
  std::filesystem::remove(file);
  EXPECT_EQ(RunCli({"monitor-file", "add", file, "10.77.1.1", "10.77.1.2"}).status, 0);
  EXPECT_EQ(std::filesystem::file_size(file), 2u * 292u);
  CliResult dup = RunCli({"monitor-file", "add", file, "10.77.1.2"});
  EXPECT_EQ(dup.status, 2);
  EXPECT_NE(dup.err.find("Duplicate IP in monitor list or discovery list"), std::string::npos);
  CliResult bad = RunCli({"monitor-file", "add", file, "127.0.0.1"});
  EXPECT_NE(bad.err.find("Invalid IP address."), std::string::npos);

  // poll reads the same file.
  Simulator sim("sw1", {"--count", "1", "--first-ip", "10.77.1.1", "--quiet"}, false);
  CliResult poll = RunCli({"poll", "--monitor-file", file, "--wait", "1.5", "--format", "json"});
  EXPECT_EQ(poll.status, 3);
  json states = ParseJson(poll.out);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].value("state", ""), "alive");
  EXPECT_EQ(states[1].value("state", ""), "not alive");

  EXPECT_EQ(RunCli({"monitor-file", "remove", file, "10.77.1.1"}).status, 0);
  CliResult csv = RunCli({"monitor-file", "export", file, "--format", "csv"});
  EXPECT_EQ(csv.status, 0);
  EXPECT_NE(csv.out.find("\r\n,10.77.1.2,"), std::string::npos) << csv.out;
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 2);
  std::ofstream(file, std::ios::app) << "x";
  CliResult broken = RunCli({"monitor-file", "show", file});
  EXPECT_EQ(broken.status, 2);
  EXPECT_NE(broken.err.find(file + " is not a Monitor List file: its 293 bytes are not whole "
                                   "records of 292 bytes\n"),
            std::string::npos)
      << broken.err;
}

TEST(CliLab, AFirstRunPollSaysThereIsNoMonitorListYetAndHowToMakeOne) {
  const std::string file = (CliWorkFolder() / "cfg" / "monitor.cfg").string();
  std::filesystem::remove(file);
  CliResult r = RunCli({"poll", "--once"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "quorix-cli: no Monitor List file: " + file +
                       " does not exist\nMake one with the window's File > \"Monitor save\", "
                       "or with: quorix-cli monitor-file add " +
                       file + " IP...\nOr name the switches: quorix-cli poll IP...\n");
}

// The PC's own network is 10.77.0.0/16: its first and last addresses are no
// switch's, whichever command names them.
TEST(CliLab, TheNetworksOwnNetworkAndBroadcastAddressesAreRefused) {
  const std::string broadcast =
      "quorix-cli: 10.77.255.255 is the broadcast address of this PC's network 10.77.0.0/16, "
      "not a switch's\n";
  const std::string network =
      "quorix-cli: 10.77.0.0 is the network address of this PC's network 10.77.0.0/16, not a "
      "switch's\n";
  const std::string file = (CliWorkFolder() / "edges.cfg").string();
  std::filesystem::remove(file);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"poll", "--once", "--wait", "1", "10.77.255.255"}, broadcast},
      {{"poll", "--watch", "--for", "2", "10.77.1.1", "10.77.0.0"}, network},
      {{"monitor-file", "add", file, "10.77.1.1", "10.77.255.255"}, broadcast},
      {{"serve", "--listen", "127.0.0.1:19570", "--target", "10.77.0.0"}, network},
  };
  for (const Case& c : cases) {
    CliResult r = RunCli(c.args, "", seconds(10));
    EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.args.back() << "\n" << r.out;
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_FALSE(std::filesystem::exists(file)) << "nothing added";
  // A host of the network stays accepted.
  EXPECT_EQ(RunCli({"monitor-file", "add", file, "10.77.0.255"}).status, 0);
}

}  // namespace
}  // namespace quorix::lab
