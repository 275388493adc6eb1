// One discovery reply through HandleReply and the table update into lists that
// already hold 255 switches. Target: at most 20 us per reply.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "devices/device_tables.h"
#include "devices/reply_handler.h"
#include "devices/row_display.h"
#include "platform/wnd.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "protocol/pending_request.h"
#include "settings/settings.h"
#include "ui/report_ctrl.h"

namespace {

using namespace quorix;

constexpr uint32_t kProtocolId = 0x7A3E51C4;

// Writes into a zeroed full-size buffer and returns just the bytes up to the writer's position: a
// 40-byte header, then the options. For n = 255 the options take 12 + 14 + 23 + 8 + 8 + 6 + 8
// bytes, 119 in all with the header.
std::vector<uint8_t> DiscoveryReply(int n) {
  std::array<uint8_t, kDatagramSize> out{};
  ByteWriter w(out);
  w.be16(2);
  w.be16(1);
  // The last two bytes hold n, so the switches differ by MAC: 255 ends in 00 ff, 256 would end in
  // 01 00.
  const uint8_t mac[6] = {
      0x00, 0x1a, 0x2b, 0x3c, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  w.bytes(mac);
  w.be16(2);
  w.be16(kReplyDiscovery);
  w.be16(0);
  w.be32(kProtocolId);
  w.zeros(20);
  auto text = [&](uint16_t type, std::string_view t) {
    w.be16(type);
    // The length counts the four bytes of type and length too: the 8 characters of the product
    // name give 12.
    w.be16(static_cast<uint16_t>(4 + t.size()));
    w.text(t);
  };
  auto u32 = [&](uint16_t type, uint32_t v) {
    w.be16(type);
    w.be16(8);
    w.be32(v);
  };
  text(kOptProductName, "QV_ln8_p");
  text(kOptSystemName, "switch-" + std::to_string(n));
  text(kOptLocation, "building 4, rack 12");
  u32(kOptSubnetMask, 0xFFFFFF00);
  u32(kOptGateway, 0x0A0000FE);
  w.be16(kOptIpMode);
  w.be16(6);
  w.be16(0);
  u32(kOptGroupInterval, 125);
  return {out.begin(), out.begin() + static_cast<long>(w.position())};
}

// MainWindowParts holds pointers into this object, so it must stay alive while replies are
// handled; the destructor takes them out again.
struct Lists {
  CDialog window{DialogTemplate{}};
  CReportCtrl discovery, monitor;
  Lists() {
    CurrentSettings().protocolId = kProtocolId;
    CurrentSettings().multicast_interface_on_off = 1;
    for (int c = 0; c < 10; ++c) discovery.InsertColumn(c, "c", kFormatLeft, 100);
    for (int c = 0; c < 11; ++c) monitor.InsertColumn(c, "c", kFormatLeft, 100);
    MainWindowParts() = {&window, &discovery, &monitor};
    // The library may call a benchmark function several times, so each call starts from cleared
    // tables and no pending request.
    ClearDeviceTables();
    ClearPending();
  }
  ~Lists() { MainWindowParts() = {}; }
};

void BM_DiscoveryReplyInto255(benchmark::State& state) {
  Lists lists;
  for (int n = 1; n <= 255; ++n) HandleReply(DiscoveryReply(n), 0x0A010000u + n);
  // The last switch in the list answers again: the longest search, updated in place.
  auto reply = DiscoveryReply(255);
  for (auto _ : state) HandleReply(reply, 0x0A010000u + 255);
  state.counters["rows"] = lists.discovery.GetItemCount();
}
BENCHMARK(BM_DiscoveryReplyInto255)->Unit(benchmark::kMicrosecond);

void BM_MonitoredReplyInto255(benchmark::State& state) {
  Lists lists;
  for (int n = 1; n <= 255; ++n) {
    DeviceRecord& r = MonitorTable().slot[n - 1];
    std::string ip = DottedText(0x0A010000u + n);
    CopyField(r.ipText, ip);
    r.ipAddress = 0x0A010000u + n;
    r.notAliveLogged = -1;
    ShowMonitorRow(n - 1);
  }
  auto reply = DiscoveryReply(255);
  for (auto _ : state) HandleReply(reply, 0x0A010000u + 255);
  state.counters["rows"] = lists.monitor.GetItemCount();
}
BENCHMARK(BM_MonitoredReplyInto255)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
