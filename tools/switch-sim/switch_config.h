// The simulator's configuration: one line per switch of key=value pairs, and the
// generator of many switches from a first address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim_switch.h"

namespace quorix::sim {

inline constexpr size_t kMaxSwitches = 512;

// Sets one key of a switch; false with a reason in `error` for an unknown key or a
// value that does not read.
bool ApplySwitchKey(SimSwitch& sw, std::string_view key, std::string_view value,
                    std::string& error);

// Splits a line into key=value pairs; a value may be in double quotes to hold spaces.
// A line that is empty or starts with '#' gives no pairs.
bool SplitPairs(std::string_view line, std::vector<std::pair<std::string, std::string>>& pairs,
                std::string& error);

// A switch from one configuration line. The MAC, when not given, is 02:51 and the
// four bytes of the address.
bool ParseSwitchLine(std::string_view line, SimSwitch& sw, std::string& error);

// Reads a whole configuration text; errors name the line.
bool ParseSwitchFile(std::string_view text, std::vector<SimSwitch>& out, std::string& error);

// `count` switches from firstIp upwards, each with the template's settings, its own
// address and MAC, and the template's system name with "-NNN" added.
std::vector<SimSwitch> GenerateSwitches(const SimSwitch& tmpl, size_t count, uint32_t firstIp);

bool ParseIpv4(std::string_view text, uint32_t& hostOrder);
std::string Ipv4Text(uint32_t hostOrder);
bool ParseMac(std::string_view text, uint8_t (&mac)[6]);
std::string MacText(const uint8_t (&mac)[6]);
// "1-10,22,33": numbers and ranges, each at most `max`.
bool ParseNumberList(std::string_view text, uint32_t max, std::vector<uint32_t>& out);
bool ParseUnsigned(std::string_view text, uint64_t max, uint64_t& out);
uint32_t PrefixMask(unsigned prefix);
void DefaultMac(SimSwitch& sw);

}  // namespace quorix::sim
