// lab_flood: run in a switch node, sends the utility at --to what a hostile
// network would: 256 switches, then error replies, switches past the 256th and
// malformed datagrams, paced so that a program reading them loses none.
//   lab_flood --ecf <define.ecf> --to <A.B.C.D> [--errors N] [--beyond N]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "lab/support/hostile_sender.h"
#include "settings/define_ecf.h"

using namespace quorix;
using namespace quorix::lab;

// Takes the protocol id and base port from define.ecf and sends everything over one UDP socket to
// the port after the base port. The first 256 replies introduce the switches; a single loop then
// interleaves the three other kinds, so the receiver meets them mixed rather than in separate
// phases. Nothing is read back. Unusable input ends with status 2 before a datagram is sent.
int main(int argc, char** argv) {
  std::string ecfPath, to;
  long errors = 3000, beyond = 1500;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i], v = argv[i + 1];
    if (a == "--ecf")
      ecfPath = v;
    else if (a == "--to")
      to = v;
    else if (a == "--errors")
      errors = std::stol(v);
    else if (a == "--beyond")
      beyond = std::stol(v);
  }
  std::ifstream in(ecfPath, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EcfValues ecf;
  if (ParseDefineEcf({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, ecf) !=
      EcfStatus::Ok) {
    std::fprintf(stderr, "lab_flood: cannot read %s\n", ecfPath.c_str());
    return 2;
  }
  sockaddr_in dest{};
  dest.sin_family = AF_INET;
  dest.sin_port = htons(static_cast<uint16_t>(ecf.basePort + 1));
  if (inet_pton(AF_INET, to.c_str(), &dest.sin_addr) != 1 || errors < 0 || errors > 100000 ||
      beyond < 0 || beyond > 60000) {
    std::fprintf(stderr, "usage: lab_flood --ecf FILE --to A.B.C.D [--errors N] [--beyond N]\n");
    return 2;
  }
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  long sent = 0;
  auto send = [&](const std::vector<uint8_t>& d) {
    // Adds 1 only when the whole datagram was accepted, so a failed send is missing from the
    // printed total.
    sent += sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&dest), sizeof dest) ==
            static_cast<ssize_t>(d.size());
  };
  auto reply = [&](int n, uint8_t result, std::string name = {}, std::string message = {}) {
    ReplyShape r{ecf.protocolId, NumberedMac(n)};
    r.result = result;
    r.systemName = std::move(name);
    r.deviceMessage = std::move(message);
    send(ReplyBytes(r));
  };
  for (int n = 0; n < 256; ++n) reply(n, 0, "sw" + std::to_string(n));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const uint8_t codes[] = {2, 6, 200, 255};
  // The longer count sets the rounds: with the defaults 3000 rounds run, and new switches stop
  // after the first 1500.
  const long rounds = errors > beyond ? errors : beyond;
  for (long i = 0; i < rounds; ++i) {
    // Reuses switches 128 to 255 of the first batch. As 128 is a multiple of 4, a switch gets the
    // same code each time: rounds 3 and 131 both send 255 with the two-line message from number
    // 131.
    if (i < errors)
      reply(128 + static_cast<int>(i % 128), codes[i % 4], {},
            i % 4 == 3 ? "loop on port 3\r\nNot alive" : "");
    if (i < beyond) reply(1000 + static_cast<int>(i), 0);
    // Rounds 0, 100, 200 and so on add a malformed set made with the address of switch 7, which is
    // already introduced.
    if (i % 100 == 0)
      for (const auto& d : MalformedDatagrams(ecf.protocolId, NumberedMac(7))) send(d);
    if (i % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  close(fd);
  std::printf("lab_flood: sent %ld datagrams\n", sent);
  return 0;
}
