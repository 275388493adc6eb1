// Feeds arbitrary bytes to the reply readers as one received datagram: once in
// a buffer of exactly its size, once in the cleared 1500-byte receive buffer
// with the received length taken as reply reception takes it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "protocol/mgmt.h"

namespace {

void ReadReply(std::span<const uint8_t> datagram, size_t length, uint16_t revision) {
  quorix::DeviceRecord record;
  std::memset(&record, 0, sizeof record);
  record.versionRevision = revision;
  quorix::PresetSettableOptions(record);
  quorix::ParseOptions(datagram, length, record);
  quorix::ParseDeviceMessage(datagram, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> exact(data, data + size);
  quorix::MgmtHeader header = quorix::DecodeHeader(exact);
  // Both option 10 widths, whichever revision the header claims.
  ReadReply(exact, exact.size(), header.versionRevision);
  ReadReply(exact, exact.size(), header.versionRevision == 1 ? 2 : 1);

  std::array<uint8_t, quorix::kDatagramSize> buffer{};
  size_t n = std::min(size, buffer.size());
  std::copy_n(data, n, buffer.begin());
  ReadReply(buffer, static_cast<uint16_t>(size), header.versionRevision);
  return 0;
}
