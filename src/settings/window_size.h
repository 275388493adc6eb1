// The main window's layout from one run to the next: "window.ini" in the
// configuration folder, lines "key=value": the client size ("width",
// "height"), "maximized=1", and for each list ("discovery_", "monitor_") its
// column widths ("columns=115,100,...") and the column it was last sorted by
// ("sort=3,ascending" or "sort=3,descending"). A line that is absent or does
// not read is left at the window's own default; only what differs from the
// defaults is written.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorix {

inline constexpr int kMaxWindowPixels = 16384;

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

struct ListLayout {
  std::vector<int> widths;  // empty: the columns' own
  int sortColumn = -1;      // -1: not sorted
  bool ascending = true;
  bool operator==(const ListLayout&) const = default;
};

struct WindowState {
  std::optional<WindowSize> size;  // nullopt: the template's
  bool maximized = false;
  ListLayout discovery;
  ListLayout monitor;
  bool operator==(const WindowState&) const = default;
};

std::string WindowSizePath();

WindowState LoadWindowState();
// Replaces the file; false when it cannot be written.
bool SaveWindowState(const WindowState& state);
bool WindowStateFileExists();

// The kept size; nullopt when there is none or the file does not hold two
// positive sizes of at most kMaxWindowPixels.
std::optional<WindowSize> LoadWindowSize();
bool SaveWindowSize(const WindowSize& size);

// The reader and writer on their own, for tests.
WindowState ParseWindowState(const std::string& text);
std::string WindowStateText(const WindowState& state);
std::optional<WindowSize> ParseWindowSize(const std::string& text);

}  // namespace quorix
