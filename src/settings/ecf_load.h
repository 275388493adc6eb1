// The start-up reader of define.ecf.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace quorix {

class CWnd;

// The settings one define.ecf holds.
struct EcfValues {
  uint32_t protocolId = 0;
  uint16_t basePort = 0;
  std::string multicastGroup;
  int multicast_interface_on_off = 0;
  int multicast_timer_flag = 0;
  int multicast_timer = 0;
  int refresh_time = 0;
};

enum class EcfStatus {
  Ok,
  Missing,        // no file, or it cannot be read
  BadSize,        // shorter than 4 bytes or longer than kMaxEcfBytes
  ChecksumError,  // check value not 255
  BadLayout,      // fewer entries than the reader needs
};

// The nine value texts of a file image as the start-up reader finds them (line
// breaks removed, cut four bytes before the end, deciphered, each value at its
// stated width). The checksum is not looked at. BadSize or BadLayout, or Ok.
EcfStatus ReadEcfEntries(std::span<const uint8_t> file, std::array<std::string, 9>& values);

// Reads a whole file image as the start-up reader does. Values are set only for Ok.
EcfStatus ParseDefineEcf(std::span<const uint8_t> file, EcfValues& out);

// Loads an image into settings, showing the start-up reader's messages.
// Returns 0 when read, -1 when refused; settings are untouched on -1.
int LoadSettingsFromBytes(std::span<const uint8_t> file, Settings& settings, CWnd* owner = nullptr);
// Loads ConfigFolder()/define.ecf into CurrentSettings(). 0 or -1.
int LoadSettings(CWnd* owner = nullptr);

}  // namespace quorix
