/*
 * Holds the process-wide pointer through which datagrams are sent; it starts at a sender whose
 * sends all fail, so Network() has an object to return before SetNetwork installs one.
 */
#include "net/sender.h"

#include <atomic>
#include <cerrno>

namespace quorix {

namespace {

// Stands in until the socket set is installed: every send fails.
class NoNetwork : public MgmtSender {
 public:
  int SendUnicast(uint32_t, std::span<uint8_t>) override { return -1; }
  int SendBroadcast(std::span<uint8_t>) override { return -1; }
  int SendMulticast(std::span<uint8_t>) override { return -1; }
  int SendTftp(uint32_t, std::span<const uint8_t>, uint16_t, uint32_t) override { return -1; }
  int LastError() const override { return ENETDOWN; }
};

NoNetwork noNetwork;
std::atomic<MgmtSender*> current{&noNetwork};

}  // namespace

MgmtSender& Network() {
  return *current.load();
}

MgmtSender* SetNetwork(MgmtSender* sender) {
  // Null puts the failing sender back, and that one is reported as null in turn. Nothing here
  // deletes a sender.
  MgmtSender* previous = current.exchange(sender ? sender : &noNetwork);
  return previous == &noNetwork ? nullptr : previous;
}

}  // namespace quorix
