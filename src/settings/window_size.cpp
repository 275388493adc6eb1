#include "settings/window_size.h"

#include <charconv>
#include <string_view>

#include "platform/file_io.h"
#include "settings/define_ecf.h"

namespace quorix {
namespace {

// A few short lines; anything longer is not ours.
constexpr size_t kMaxFileBytes = 256;

std::optional<int> Value(std::string_view text, std::string_view key) {
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, key.size()) == key) {
      line.remove_prefix(key.size());
      int value = 0;
      auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
      if (ec != std::errc() || ptr != line.data() + line.size()) return std::nullopt;
      return value;
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::string WindowSizePath() {
  return ConfigFolder() + "/window.ini";
}

std::optional<WindowSize> ParseWindowSize(const std::string& text) {
  std::optional<int> width = Value(text, "width="), height = Value(text, "height=");
  if (!width || !height) return std::nullopt;
  auto fits = [](int v) { return v > 0 && v <= kMaxWindowPixels; };
  if (!fits(*width) || !fits(*height)) return std::nullopt;
  return WindowSize{*width, *height};
}

std::optional<WindowSize> LoadWindowSize() {
  FileBytes file = ReadFileBounded(WindowSizePath(), kMaxFileBytes);
  if (file.status != ReadStatus::Ok) return std::nullopt;
  return ParseWindowSize(std::string(file.bytes.begin(), file.bytes.end()));
}

bool SaveWindowSize(const WindowSize& size) {
  const std::string text =
      "width=" + std::to_string(size.width) + "\nheight=" + std::to_string(size.height) + "\n";
  return ReplaceFileAtomically(
      WindowSizePath(), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace quorix
