/*
 * Turns short pieces of settings text into numbers without throwing. The define.ecf readers fall
 * back to 0 on bad input, while ParseBasePortText reports failure and leaves port untouched.
 */
#include "settings/ecf_values.h"

namespace quorix {

std::string_view EcfValueAt(std::string_view text, size_t pos, size_t width) {
  // substr throws when pos lies beyond the end, so a value that starts there reads as empty.
  if (pos >= text.size()) return {};
  return text.substr(pos, width);
}

int EcfDecimal(std::string_view value) {
  size_t i = 0;
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < value.size() && space(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  // Values are at most 9 digits wide, but keep far from overflow whatever comes.
  long long v = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    // Further digits are skipped once v reaches 1,000,000,000, so v stays below 10,000,000,000
    // until the clamp below.
    if (v < 1'000'000'000LL) v = v * 10 + (value[i] - '0');
  }
  if (v > 2'147'483'647LL) v = 2'147'483'647LL;
  return static_cast<int>(negative ? -v : v);
}

// Each digit shifts the value four bits, so "4E20" at width 4 gives 20000. A width above 8 would
// push the leading digits out of the result.
uint32_t EcfHex(std::string_view value, size_t width) {
  if (value.size() != width) return 0;
  uint32_t v = 0;
  for (char c : value) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return 0;
    }
    v = v << 4 | static_cast<uint32_t>(d);
  }
  return v;
}

size_t EcfWidth(std::string_view value) {
  // Only the first character counts; a lone sign or a non-digit gives width 0.
  int w = EcfDecimal(value.substr(0, 1));
  return w > 0 ? static_cast<size_t>(w) : 0;
}

bool ParseBasePortText(std::string_view text, uint16_t& port) {
  unsigned base = 10;
  // A bare "0x" is too short to count as a prefix and fails at the 'x' as a decimal digit.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // Five digits, leading zeros included, keep value within 32 bits even in base 16, so the range
  // test below sees the true number.
  if (text.empty() || text.size() > 5) return false;
  uint32_t value = 0;
  for (char c : text) {
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value * base + digit;
  }
  if (value > kMaxBasePort) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace quorix
