// The IGMP version 1 host membership report (RFC 1112) that keeps the utility's
// group membership alive on the switches' snooping tables.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace quorix {

using IgmpReport = std::array<uint8_t, 8>;

// RFC 1071: ones' complement of the ones'-complement sum of the 16-bit words.
uint16_t InternetChecksum(std::span<const uint8_t> data);

// Type 0x12, zero, checksum, group (network order on the wire).
IgmpReport BuildIgmpReport(uint32_t groupHostOrder);

}  // namespace quorix
