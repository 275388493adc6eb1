// Texts from the network or a file, made safe before they leave the program: a
// switch, or anyone sending as one, must not start lines of its own in a box or
// the log, drive the terminal the command line writes to, reorder what a reader
// sees, or put a formula into a spreadsheet that opens an export.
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

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD, as the
// window shows it.
std::string ValidUtf8(std::string_view text);

enum class Breaks { Replace, Keep };

// Text for a terminal, the clipboard, a file or a page: valid UTF-8 (as
// ValidUtf8), with every control character - C0 (escape, bell, tab, CR, LF ...),
// DEL, C1 (U+0080-U+009F) - and every bidirectional control (U+061C, U+200E,
// U+200F, U+202A-U+202E, U+2066-U+2069) replaced by '?'. A raw C1 byte such as
// 0x9B is not UTF-8 and becomes U+FFFD. With Breaks::Keep, tab, CR and LF stay:
// for formats that quote them (CSV).
std::string SafeText(std::string_view text, Breaks breaks = Breaks::Replace);

// A cell for a spreadsheet: a leading ' when the text starts with '=', '+', '-',
// '@', tab or CR, which a spreadsheet would otherwise take as a formula.
std::string FormulaGuarded(std::string_view text);

}  // namespace quorix
