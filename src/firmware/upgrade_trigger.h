// The upgrade trigger (request 10): the 40-byte header aimed at the switch's MAC
// with the sequence its reply (11) must echo, and the password option unless the
// switch runs its loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quorix {

// Returns the length written (40, or 40 + 4 + the password's length).
size_t BuildUpgradeTrigger(std::span<uint8_t> out, std::string_view macText, uint16_t sequence,
                           bool loaderMode, std::string_view password);

}  // namespace quorix
