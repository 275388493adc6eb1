// Texts from the network or a file, made safe to show in a box or write into the
// log: a switch, or anyone sending as one, must not start lines of its own.
#pragma once

#include <string>
#include <string_view>

namespace quorix {

// The text with every control character (0x00-0x1F and 0x7F: CR, LF, tab, escape
// and the rest) replaced by '?'. Other bytes are kept as they are.
std::string PrintableText(std::string_view text);

inline bool IsControlChar(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

}  // namespace quorix
