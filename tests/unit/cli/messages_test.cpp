// What the command line says when it refuses: the firmware file that cannot be
// read and why, and addresses that are the PC's own subnets' network or
// broadcast address.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/subnet_edges.h"

namespace quorix::cli {
namespace {

namespace fs = std::filesystem;

TEST(CliMessages, AFirmwareFileThatCannotBeReadSaysSoAndWhy) {
  const fs::path dir = fs::temp_directory_path() / "quorix-cli-messages-test";
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  fs::create_symlink("loop", dir / "loop");
  std::ofstream(dir / "plain") << "x";
  struct Case {
    std::string path, error;
  } cases[] = {
      {(dir / "missing").string(), "Firmware file not found: " + (dir / "missing").string()},
      {(dir / "folder").string(),
       "Firmware file not readable: " + (dir / "folder").string() + ": Is a directory"},
      {(dir / "loop").string(), "Firmware file not readable: " + (dir / "loop").string() +
                                    ": Too many levels of symbolic links"},
      {(dir / "plain" / "x").string(),
       "Firmware file not readable: " + (dir / "plain" / "x").string() + ": Not a directory"},
  };
  for (Case& c : cases) {
    // Refused before anything is sent: the file is looked at first.
    std::vector<std::string> words = {"upgrade", "--file", c.path, "10.77.1.1"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::ostringstream err;
    auto* old = std::cerr.rdbuf(err.rdbuf());
    const int status = RunUpgrade(static_cast<int>(words.size()), argv.data());
    std::cerr.rdbuf(old);
    EXPECT_EQ(status, kExitUsage) << c.path;
    EXPECT_EQ(err.str(), "quorix-cli: " + c.error + "\n");
  }
  fs::remove_all(dir);
}

TEST(CliMessages, TheNetworkAndBroadcastAddressesOfThePcsSubnetsAreNoSwitchs) {
  // 10.77.0.1/16, 192.168.5.9/24, a /31 link and a /32 address.
  const std::vector<UpgradeAddressRow> locals = {{0x0A4D0001, 0xFFFF0000},
                                                 {0xC0A80509, 0xFFFFFF00},
                                                 {0xAC100000, 0xFFFFFFFE},
                                                 {0xAC100105, 0xFFFFFFFF}};
  struct Case {
    uint32_t address;
    std::string error;
  } cases[] = {
      {0x0A4DFFFF,
       "10.77.255.255 is the broadcast address of this PC's network 10.77.0.0/16, not a switch's"},
      {0x0A4D0000,
       "10.77.0.0 is the network address of this PC's network 10.77.0.0/16, not a switch's"},
      {0xC0A805FF,
       "192.168.5.255 is the broadcast address of this PC's network 192.168.5.0/24, not a "
       "switch's"},
      {0x0A4D00FF, ""},  // a host of the /16
      {0x0A4E0000, ""},  // another network's
      {0xAC100000, ""},  // both ends of a /31 are hosts
      {0xAC100001, ""},
      {0xAC100105, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SubnetEdgeError(c.address, locals), c.error) << c.error;
}

}  // namespace
}  // namespace quorix::cli
