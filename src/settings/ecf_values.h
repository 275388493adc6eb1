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

}  // namespace quorix
