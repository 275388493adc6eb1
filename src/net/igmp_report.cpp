/*
 * Builds the eight report bytes with a zero checksum, sums them, then patches the result into
 * bytes 2 and 3.
 */
#include "net/igmp_report.h"

#include "protocol/bytes.h"

namespace quorix {

uint16_t InternetChecksum(std::span<const uint8_t> data) {
  uint32_t sum = 0;
  ByteReader in(data);
  while (in.remaining() >= 2) sum += in.be16();
  if (in.remaining() == 1) sum += uint32_t{in.u8()} << 8;  // odd length: pad with zero
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

IgmpReport BuildIgmpReport(uint32_t groupHostOrder) {
  IgmpReport report{};
  ByteWriter out(report);
  out.u8(0x12);
  out.u8(0);
  out.be16(0);
  out.be32(groupHostOrder);
  uint16_t sum = InternetChecksum(report);
  report[2] = static_cast<uint8_t>(sum >> 8);
  report[3] = static_cast<uint8_t>(sum);
  return report;
}

}  // namespace quorix
