// The simulator's own sockets, on loopback only: one switch at 127.0.0.2 with every
// socket bound to that address.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "sim_runtime.h"
#include "switch_config.h"
#include "unit/switch-sim/wire.h"

namespace quorix::sim {
namespace {

// The simulator is started with this id and every request below is built with it, so both ends
// agree.
constexpr uint32_t kPid = 0x0BADCAFE;
constexpr uint32_t kSwitchIp = 0x7F000002;  // 127.0.0.2

// Owns one IPv4 datagram socket and closes it at the end of its scope. Do not copy an object: both
// copies would close the same descriptor.
struct Udp {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ~Udp() { close(fd); }
  bool Bind(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  void SendTo(const std::vector<uint8_t>& d, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(kSwitchIp);
    a.sin_port = htons(port);
    sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // One datagram, waiting at most 2 s; empty when none came.
  std::vector<uint8_t> Receive(sockaddr_in* from = nullptr) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) != 1) return {};
    std::vector<uint8_t> buf(2048);
    sockaddr_in src{};
    socklen_t len = sizeof src;
    ssize_t n = recvfrom(fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&src), &len);
    if (from != nullptr) *from = src;
    // An error gives -1 and an empty datagram gives 0; both return an empty vector, which looks to
    // the caller like a timeout.
    buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buf;
  }
};

TEST(SimSockets, AnswersFromTheSwitchAddressRecordsAndStoresTheUpload) {
  auto dir =
      std::filesystem::temp_directory_path() / ("quorix-sim-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Each process id gets its own block of eight ports, so parallel runs seldom collide. Pid 1234
  // gives 41000 + 234 * 8 = 42872. The test uses base + 1 for the PC, base + 2 for the switch and
  // base + 5 for TFTP.
  uint16_t base = static_cast<uint16_t>(41000 + (getpid() % 1000) * 8);

  std::vector<SimSwitch> switches(1);
  std::string error;
  ASSERT_TRUE(ParseSwitchLine("ip=127.0.0.2 prefix=8 password=pw", switches[0], error)) << error;
  SimOptions opt;
  opt.protocolId = kPid;
  opt.basePort = base;
  opt.bindIp = kSwitchIp;
  opt.tftpPort = static_cast<uint16_t>(base + 5);
  opt.recordPath = (dir / "record.txt").string();
  opt.storeDir = dir.string();
  opt.runSeconds = 30;  // a backstop; the test stops it
  opt.quiet = true;
  std::atomic<bool> stop{false};
  opt.stop = &stop;
  // Starts at -1 so that the final check for 0 proves RunSimulator returned. The thread uses rc,
  // opt and switches by reference, so they have to live until join().
  std::atomic<int> rc{-1};
  std::thread sim([&] { rc = RunSimulator(opt, switches); });

  Udp pc;
  ASSERT_TRUE(pc.Bind(static_cast<uint16_t>(base + 1)));
  // The simulator may still be binding: ask a few times.
  std::vector<uint8_t> reply;
  // At most 20 rounds of 100 ms each. The short poll comes first so that Receive, which waits up
  // to 2 s, is called with a datagram already there.
  for (int i = 0; i < 20 && reply.empty(); ++i) {
    pc.SendTo(test::RequestBuilder(5, kPid).bytes(), static_cast<uint16_t>(base + 2));
    pollfd p{pc.fd, POLLIN, 0};
    if (poll(&p, 1, 100) == 1) reply = pc.Receive();
  }
  ASSERT_GE(reply.size(), 40u);
  // The command sits at byte 12 of the header, where RequestBuilder writes it too; request 5 is
  // answered by 2.
  EXPECT_EQ(test::Be16(reply, 12), 2);

  const uint8_t mac[6] = {0x02, 0x51, 0x7f, 0x00, 0x00, 0x02};
  // Sequence 77 must come back at byte 26 of reply 11, and the text in option 9 has to match the
  // password in the switch line above.
  pc.SendTo(test::RequestBuilder(10, kPid, mac, 77).Text(9, "pw").bytes(),
            static_cast<uint16_t>(base + 2));
  sockaddr_in from{};
  reply = pc.Receive(&from);
  ASSERT_GE(reply.size(), 40u);
  EXPECT_EQ(test::Be16(reply, 12), 11);
  EXPECT_EQ(test::Be16(reply, 26), 77);
  EXPECT_EQ(ntohl(from.sin_addr.s_addr), kSwitchIp);
  EXPECT_EQ(ntohs(from.sin_port), base + 2);

  Udp tftp;
  ASSERT_TRUE(tftp.Bind(0));
  // A write request is opcode 2, then the file name and the mode, each ended by a zero. It has to
  // follow the exchange above, because a switch without a trigger refuses uploads.
  std::vector<uint8_t> wrq = {0, 2, 'f', 'w', '.', 'h', 'e', 'x', 0, 'o', 'c', 't', 'e', 't', 0};
  tftp.SendTo(wrq, opt.tftpPort);
  EXPECT_EQ(tftp.Receive(&from), (std::vector<uint8_t>{0, 4, 0, 0}));
  EXPECT_EQ(ntohs(from.sin_port), opt.tftpPort) << "ACKs come from the TFTP port itself";
  // Three data bytes are fewer than 512, so block 1 is also the last one and completes the file.
  std::vector<uint8_t> block = {0, 3, 0, 1, 'a', 'b', 'c'};
  tftp.SendTo(block, opt.tftpPort);
  EXPECT_EQ(tftp.Receive(), (std::vector<uint8_t>{0, 4, 0, 1}));

  // Set before join(), which would otherwise wait for the 30 s backstop. The files are read after
  // the join, when the simulator has finished with them.
  stop = true;
  sim.join();
  EXPECT_EQ(rc, 0);

  // The stored name starts with the switch's MAC, 02 51 followed by the address bytes 7f 00 00 02,
  // then a dash and the name sent.
  std::ifstream image(dir / "02517f000002-fw.hex", std::ios::binary);
  std::stringstream content;
  content << image.rdbuf();
  EXPECT_EQ(content.str(), "abc");

  std::ifstream record(dir / "record.txt");
  std::string line;
  int rx = 0, tx = 0;
  bool sawTrigger = false;
  while (std::getline(record, line)) {
    std::istringstream fields(line);
    std::string time, dir_, kind, src, dst, len, hex;
    fields >> time >> dir_ >> kind >> src >> dst >> len >> hex;
    rx += dir_ == "rx";
    tx += dir_ == "tx";
    EXPECT_EQ(hex.size(), 2 * std::stoul(len)) << line;
    // Two hex digits stand for a byte, so byte 12 starts at digit 24, and 000b is command 11. The
    // kind is tested first because substr throws on a shorter text, such as the 8 digits of a TFTP
    // ACK.
    if (dir_ == "tx" && kind == "mgmt" && hex.substr(24, 4) == "000b") {
      sawTrigger = true;
      EXPECT_EQ(src, "127.0.0.2:" + std::to_string(base + 2));
      EXPECT_EQ(dst, "127.0.0.1:" + std::to_string(base + 1));
    }
  }
  // Two management requests, the write request and one data block make four, with as many answers.
  // Repeated asking at the start can raise both counts.
  EXPECT_GE(rx, 4);
  EXPECT_GE(tx, 4);
  EXPECT_TRUE(sawTrigger);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quorix::sim
