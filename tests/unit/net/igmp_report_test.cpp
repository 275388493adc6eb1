/*
 * Checks the built IGMP report and the checksum routine, summing the report's words separately
 * from the code under test.
 */
#include "net/igmp_report.h"

#include <gtest/gtest.h>

#include "protocol/bytes.h"

namespace quorix {
namespace {

// Adds big-endian 16-bit words and folds the carries back in, so the size has to be even. With a
// correct checksum in place the result is 0xFFFF.
uint32_t OnesComplementSum(const IgmpReport& report) {
  uint32_t sum = 0;
  for (size_t i = 0; i < report.size(); i += 2) sum += uint32_t{report[i]} << 8 | report[i + 1];
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return sum;
}

TEST(IgmpReport, IsAVersion1ReportForTheGroupWhoseWordsSumToAllOnes) {
  for (uint32_t group : {0xEF0000FAu, 0xE0000001u, 0xEFFFFFFFu, 0xE1020304u}) {
    IgmpReport report = BuildIgmpReport(group);
    EXPECT_EQ(report[0], 0x12);
    EXPECT_EQ(report[1], 0);
    ByteReader in(report);
    in.seek(4);
    EXPECT_EQ(in.be32(), group);
    EXPECT_EQ(OnesComplementSum(report), 0xFFFFu) << std::hex << group;
  }
}

TEST(IgmpReport, ChecksumMatchesRfc1071Example) {
  // RFC 1071 section 3: the words 0001 f203 f4f5 f6f7 sum to ddf2.
  const uint8_t data[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
  EXPECT_EQ(InternetChecksum(data), static_cast<uint16_t>(~0xddf2));
  // A lone last byte counts as the high half of a word padded with zero: 0x0100.
  const uint8_t odd[] = {0x01};
  EXPECT_EQ(InternetChecksum(odd), static_cast<uint16_t>(~0x0100));
}

}  // namespace
}  // namespace quorix
