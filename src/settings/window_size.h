// The main window's size from one run to the next: "window.ini" in the
// configuration folder, two lines "width=<pixels>" and "height=<pixels>".
#pragma once

#include <optional>
#include <string>

namespace quorix {

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

std::string WindowSizePath();

// The kept size; nullopt when there is none or the file does not hold two
// positive sizes of at most kMaxWindowPixels.
std::optional<WindowSize> LoadWindowSize();
// Replaces the file; false when it cannot be written.
bool SaveWindowSize(const WindowSize& size);

inline constexpr int kMaxWindowPixels = 16384;

// The reader on its own, for tests: the file's text to a size.
std::optional<WindowSize> ParseWindowSize(const std::string& text);

}  // namespace quorix
