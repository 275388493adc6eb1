// Addresses, MACs and versions as the lists and the wire write them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorix {

// "%02x" x 6.
std::string MacToText(std::span<const uint8_t, 6> mac);
// Pairs of hex digits into bytes; -1 (nothing written) when a character is not a
// hex digit. Writes at most out.size() bytes; a trailing odd digit is ignored.
int TextToBytes(std::string_view text, std::span<uint8_t> out);

// "%d.%03x.%03d" of major, minor, revision.
std::string VersionText(uint16_t major, uint16_t minor, uint16_t revision);

// Dotted form of a host-order IPv4 address, and the reverse (nullopt-like false
// when the text is not four dotted decimal octets).
std::string DottedText(uint32_t hostOrder);
bool ParseDotted(std::string_view text, uint32_t& hostOrder);

}  // namespace quorix
