/*
 * Holds the one current transport behind an atomic pointer that starts at NoNetwork, so Network()
 * has an object to return before anything is installed. SetNetwork swaps the pointer without
 * taking ownership: the caller keeps a transport alive for as long as others may still use the
 * reference.
 */
#include "net/transport.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace quorix {

namespace {

// Stands in until a transport is installed: every send fails, nothing arrives.
class NoNetwork : public Transport {
 public:
  int SendUnicast(uint32_t, std::span<const uint8_t>) override { return -1; }
  int SendBroadcast(std::span<const uint8_t>) override { return -1; }
  int SendMulticast(std::span<const uint8_t>) override { return -1; }
  int SendTftp(uint32_t, std::span<const uint8_t>, uint16_t, uint32_t) override { return -1; }
  void SendIgmpReport(std::span<const uint8_t>) override {}
  int LastError() const override { return ENETDOWN; }
  std::optional<Received> ReceiveWaiting(ReceiveKinds, std::span<uint8_t>, int waitMs) override {
    // Sleeps out the wait so that a loop polling without a transport does not spin.
    if (waitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    return std::nullopt;
  }
  AddressTable ReadAddressTable() const override { return {}; }
};

NoNetwork noNetwork;
std::atomic<Transport*> current{&noNetwork};

}  // namespace

std::atomic<int>& OwnTftpReaders() {
  static std::atomic<int> readers{0};
  return readers;
}

Transport& Network() {
  return *current.load();
}

Transport* SetNetwork(Transport* transport) {
  Transport* previous = current.exchange(transport ? transport : &noNetwork);
  // NoNetwork is reported as nullptr, which SetNetwork takes back to restore the same state.
  return previous == &noNetwork ? nullptr : previous;
}

ssize_t ReceiveForMessage(Transport& transport, int message, std::span<uint8_t> buffer,
                          SourceAddress& source) {
  int socket = transport.SocketForMessage(message);
  if (socket == kInvalidSocket) return -1;
  return transport.Receive(socket, buffer, source);
}

}  // namespace quorix
