// Drives the firmware upload with arbitrary events: received datagrams (from the
// switch or elsewhere), timer ticks, block sends and restarts, in any order, over
// a file of any size. Checks what goes on the wire: never a DATA block 0 or one
// longer than 512 bytes, never a datagram longer than the TFTP buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "firmware/tftp_transfer.h"
#include "net/transport.h"
#include "platform/exe_path.h"

namespace {

using namespace quorix;

constexpr uint32_t kTarget = 0xC0A8010A;

// Checks each TFTP datagram the upload sends; nothing else is used.
class CheckingSender : public Transport {
 public:
  int SendUnicast(uint32_t, std::span<const uint8_t>) override { return 0; }
  int SendBroadcast(std::span<const uint8_t>) override { return 0; }
  int SendMulticast(std::span<const uint8_t>) override { return 0; }
  int SendTftp(uint32_t ip, std::span<const uint8_t> d, uint16_t port, uint32_t) override {
    if (ip != kTarget || port != 69 || d.size() < 4 || d.size() > 516) __builtin_trap();
    uint16_t opcode = static_cast<uint16_t>(d[0] << 8 | d[1]);
    uint16_t block = static_cast<uint16_t>(d[2] << 8 | d[3]);
    if (opcode == 3 && block == 0) __builtin_trap();
    if (opcode == 2 && d.size() > 512) __builtin_trap();
    if (opcode != 2 && opcode != 3) __builtin_trap();
    return fail ? -1 : 0;
  }
  void SendIgmpReport(std::span<const uint8_t>) override {}
  int LastError() const override { return 0; }
  std::optional<Received> ReceiveWaiting(ReceiveKinds, std::span<uint8_t>, int) override {
    return std::nullopt;
  }
  int AttachTftpWindow(CDialog*) override { return 1; }
  AddressTable ReadAddressTable() const override { return {}; }
  bool fail = false;
};

class Window : public TransferWindow {
 public:
  CWnd* BoxOwner() override { return nullptr; }
  void StartTimer(int, int) override {}
  void StopTimer(int) override {}
  void ShowStatus(std::string_view) override {}
  void ShowProgress(int percent) override {
    if (percent < 0 || percent > 100) __builtin_trap();
  }
  void StartVerification() override {}
  void CloseWindow() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No cfg folder here, and no user folder can be made below a device file: log
  // lines are refused without touching the disk.
  static bool noUserFolder = (setenv("XDG_CONFIG_HOME", "/dev/null/quorix-fuzz", 1), true);
  (void)noUserFolder;
  static ScopedExecutablePath exe("/nonexistent/quorix-fuzz/quorix");
  static CheckingSender sender;
  if (size < 2) return 0;

  const size_t fileSize = (size_t{data[0]} << 8 | data[1]) * 7;  // 0 .. 458745 bytes
  bool fileThere = true;
  // Only the size matters to the transfer: no need to hold the file.
  FirmwareReader reader = [&](const std::string&, uint64_t offset, std::span<uint8_t> out) {
    FirmwareBlockRead r;
    if (!fileThere) return r;
    r.opened = true;
    r.fileSize = fileSize;
    for (uint64_t i = offset; i < fileSize && r.length < out.size(); ++i) out[r.length++] = 1;
    return r;
  };

  TransferState state;
  UpgradeTarget target{kTarget, 0xFFFFFF00, "C:\\fw\\img.hex"};
  Window window;
  TftpTransfer transfer(state, target, window, reader, &sender);

  size_t pos = 2;
  for (int step = 0; step < 4096 && pos < size; ++step) {
    uint8_t op = data[pos++];
    switch (op % 8) {
      case 0: {  // a datagram: length byte, then the bytes
        size_t n = pos < size ? data[pos++] : 0;
        if (op & 0x80) n *= 4;
        n = std::min(n, size - pos);
        uint32_t from = (op & 0x40) ? kTarget + 1 : kTarget;
        transfer.OnDatagram(std::span(data + pos, n), from);
        pos += n;
        break;
      }
      case 1: {  // an ACK of a chosen block, the common case
        uint8_t hi = pos < size ? data[pos++] : 0;
        uint8_t lo = pos < size ? data[pos++] : 0;
        const uint8_t ack[] = {0, 4, hi, lo};
        transfer.OnDatagram(ack, kTarget);
        break;
      }
      case 2:
        transfer.OnTransferTimer(kDataTimer);
        break;
      case 3:
        transfer.OnTransferTimer(kWriteRequestTimer);
        break;
      case 4:
        transfer.OnTransferTimer((op >> 4) % 2 ? kFinalWaitTimer : kFinishingWaitTimer);
        break;
      case 5:
        transfer.StartTransfer();
        break;
      case 6:
        sender.fail = (op & 0x10) != 0;
        fileThere = (op & 0x20) == 0;
        break;
      case 7: {
        uint8_t hi = pos < size ? data[pos++] : 0;
        uint8_t lo = pos < size ? data[pos++] : 0;
        transfer.SendBlock(static_cast<uint16_t>(hi << 8 | lo));
        break;
      }
    }
    if (state.retries > kMaxBlockRetries) __builtin_trap();
    if (state.wrqRetries > kMaxWriteRequestResends) __builtin_trap();
  }
  sender.fail = false;
  return 0;
}
