// Who holds a port, read from a /proc of the test's own making.
#include "net/port_holder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace quorix {
namespace {

namespace fs = std::filesystem;

// The lookup goes from port to row to process. 0x0B1E matches the row with local port 0B1E, whose
// uid column says 4242 and whose inode is 777001; 77/fd/3 links to socket:[777001], so the pid is
// 77.
TEST(PortHolder, TheTablesUidAndTheProcessWithTheSocketAreNamed) {
  std::string pattern = (fs::temp_directory_path() / "quorix-proc-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path proc = pattern;
  fs::create_directories(proc / "net");
  // The stream is a temporary, closed and flushed at the end of the statement, so the table is
  // complete before it is read.
  std::ofstream(proc / "net" / "udp")
      << "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
         "timeout inode ref pointer drops\n"
         "  12: 0100007F:0035 00000000:0000 07 00000000:00000000 00:00000000 00000000   101  "
         "      0 5555 2 0000000000000000 0\n"
         "  40: 00000000:0B1E 00000000:0000 07 00000000:00000000 00:00000000 00000000  4242  "
         "      0 777001 2 0000000000000000 0\n"
         "  41: 01004D0A:0B1F 00000000:0000 07 00000000:00000000 00:00000000 00000000  4242  "
         "      0 777002 2 0000000000000000 0\n"
         "  42: short line\n";
  fs::create_directories(proc / "77" / "fd");
  // The link's target does not exist; only its text matters.
  fs::create_symlink("socket:[777001]", proc / "77" / "fd" / "3");
  // An entry whose name is no pid, which must not get in the way.
  fs::create_directories(proc / "self" / "fd");

  auto holder = FindPortHolder(0x0B1E, proc.string());
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->uid, 4242u);
  EXPECT_EQ(holder->pid, 77);
  EXPECT_EQ(PortHolderText(holder, 0),
            "the switch ports of this PC are held by another user's program (uid 4242, pid 77)");
  // A process whose files cannot be read (another user's, to all but root).
  holder = FindPortHolder(0x0B1F, proc.string());
  ASSERT_TRUE(holder);
  EXPECT_EQ(PortHolderText(holder, 0),
            "the switch ports of this PC are held by another user's program (uid 4242)");
  // Uid 0 equals the second argument, so the text does not speak of another user.
  EXPECT_EQ(PortHolderText(PortHolder{0, 9}, 0),
            "the switch ports of this PC are held by another program (pid 9)");
  // No row has this port, so there is no holder to name.
  EXPECT_FALSE(FindPortHolder(0x0B25, proc.string()));
  EXPECT_EQ(PortHolderText(std::nullopt, 0),
            "the switch ports of this PC are held by another program");
  std::error_code ec;
  fs::remove_all(proc, ec);
}

}  // namespace
}  // namespace quorix
