// Value readers shared by the define.ecf reader and writer: values are read at
// their stated width and never past the end of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorix {

// Up to width characters of text from pos; fewer when the text ends first.
std::string_view EcfValueAt(std::string_view text, size_t pos, size_t width);

// Reads like atoi: leading white space, an optional sign, then decimal digits.
// An empty value reads as 0.
int EcfDecimal(std::string_view value);

// A value of exactly width hexadecimal digits, most significant first; a short
// value or any other character reads as 0.
uint32_t EcfHex(std::string_view value, size_t width);

// The width a one-character length entry gives (0 to 9).
size_t EcfWidth(std::string_view value);

// The highest base port: the utility uses the base and the seven ports above it.
inline constexpr uint16_t kMaxBasePort = 65535 - 7;

// A base port as the tools take it on their command lines: decimal, or
// hexadecimal after "0x" (20000 and 0x4E20 are the same base). False for
// anything else or above kMaxBasePort.
bool ParseBasePortText(std::string_view text, uint16_t& port);

}  // namespace quorix
