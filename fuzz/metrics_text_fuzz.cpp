// Feeds arbitrary bytes to serve's escaping as a switch's name: the label value
// must be valid UTF-8 without control characters, every backslash and quote in it
// escaped, so a scraper reads it back as one label; the HTML text must carry no
// markup character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/metrics_text.h"
#include "protocol/printable_text.h"

namespace {

// The text the format's reader gets back from a label value; aborts on a lone
// backslash or an unescaped quote.
std::string Unescape(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '"') std::abort();
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    if (++i >= value.size()) std::abort();
    if (value[i] == '\\' || value[i] == '"') {
      out += value[i];
    } else if (value[i] == 'n') {
      out += '\n';
    } else {
      std::abort();
    }
  }
  return out;
}

bool ValidUtf8WithoutControls(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    size_t n = b < 0x80                 ? 1
               : b >= 0xC2 && b <= 0xDF ? 2
               : b >= 0xE0 && b <= 0xEF ? 3
               : b >= 0xF0 && b <= 0xF4 ? 4
                                        : 0;
    if (n == 0 || s.size() - i < n) return false;
    uint32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      const auto c = static_cast<uint8_t>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    const uint32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string safe = quorix::SafeText(text);
  if (!ValidUtf8WithoutControls(safe)) std::abort();
  if (Unescape(quorix::cli::LabelValue(text)) != safe) std::abort();
  const std::string html = quorix::cli::HtmlText(text);
  if (html.find_first_of("<>\"'") != std::string::npos) std::abort();
  if (!ValidUtf8WithoutControls(html)) std::abort();
  // Pure ASCII without controls comes through the sanitizer unchanged.
  bool plain = true;
  for (char c : text) plain = plain && c >= 0x20 && c < 0x7F;
  if (plain && safe != text) std::abort();
  return 0;
}
