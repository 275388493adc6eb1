/*
 * Keeps the window's size, maximized flag and list layouts as key=value lines in window.ini,
 * beside define.ecf. Loading reads the file with a size limit and parses each key on its own, so a
 * missing or bad entry falls back to its default without spoiling the others. Saving builds the
 * full text from a WindowState and replaces the file whole, so whatever the state leaves out is
 * gone from the file afterwards.
 */
#include "settings/window_size.h"

#include <sys/stat.h>

#include <charconv>
#include <string_view>

#include "platform/file_io.h"
#include "settings/define_ecf.h"

namespace quorix {
namespace {

// A few short lines; anything longer is not ours.
constexpr size_t kMaxFileBytes = 1024;
// More columns than either list has.
constexpr size_t kMaxColumns = 32;

// Returns what follows key on the first line that begins with it; later duplicates are ignored.
// The view points into text, not key, so callers may pass a temporary key but must keep text
// alive.
std::optional<std::string_view> Line(std::string_view text, std::string_view key) {
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, key.size()) == key) return line.substr(key.size());
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<int> Number(std::string_view text) {
  int value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: from_chars stops at the first character it cannot use, so
  // "80px" is refused here, as are a leading space or plus sign.
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<int> Pixels(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::optional<int> v = Number(*text);
  if (!v || *v <= 0 || *v > kMaxWindowPixels) return std::nullopt;
  return v;
}

// All or nothing: one bad width or more than kMaxColumns of them gives an empty list, since a
// partial list would leave columns without a width. "120,80" gives {120, 80}.
std::vector<int> Widths(std::optional<std::string_view> text) {
  std::vector<int> widths;
  if (!text) return widths;
  // With <= the empty piece after a trailing comma is still visited, so "120," is refused rather
  // than read as one column.
  for (size_t start = 0; start <= text->size();) {
    size_t comma = text->find(',', start);
    if (comma == std::string_view::npos) comma = text->size();
    std::optional<int> w = Pixels(text->substr(start, comma - start));
    if (!w || widths.size() == kMaxColumns) return {};
    widths.push_back(*w);
    start = comma + 1;
  }
  return widths;
}

ListLayout ParseList(std::string_view text, const std::string& prefix) {
  ListLayout list;
  list.widths = Widths(Line(text, prefix + "columns="));
  if (std::optional<std::string_view> sort = Line(text, prefix + "sort=")) {
    const size_t comma = sort->find(',');
    // Without a comma substr takes the whole text, and the empty order then fails the test below.
    std::optional<int> column = Number(sort->substr(0, comma));
    const std::string_view order =
        comma == std::string_view::npos ? std::string_view() : sort->substr(comma + 1);
    // Column and order are taken together or not at all: "2,descending" sets both, "2,down" leaves
    // the defaults.
    if (column && *column >= 0 && *column < static_cast<int>(kMaxColumns) &&
        (order == "ascending" || order == "descending")) {
      list.sortColumn = *column;
      list.ascending = order == "ascending";
    }
  }
  return list;
}

// Writes the lines ParseList reads under the same prefix. Empty widths or a negative sortColumn
// write no line, which reads back as the default.
void AppendList(std::string& out, const ListLayout& list, const std::string& prefix) {
  if (!list.widths.empty()) {
    out += prefix + "columns=";
    for (size_t i = 0; i < list.widths.size(); ++i)
      out += (i ? "," : "") + std::to_string(list.widths[i]);
    out += "\n";
  }
  if (list.sortColumn >= 0)
    out += prefix + "sort=" + std::to_string(list.sortColumn) +
           (list.ascending ? ",ascending\n" : ",descending\n");
}

}  // namespace

std::string WindowSizePath() {
  return ConfigFolder() + "/window.ini";
}

WindowState ParseWindowState(const std::string& text) {
  WindowState state;
  std::optional<int> width = Pixels(Line(text, "width=")), height = Pixels(Line(text, "height="));
  // A width without a valid height, or the reverse, leaves the size unset.
  if (width && height) state.size = WindowSize{*width, *height};
  // A missing line compares unequal to "1", so it reads as not maximized.
  state.maximized = Line(text, "maximized=") == std::string_view("1");
  state.discovery = ParseList(text, "discovery_");
  state.monitor = ParseList(text, "monitor_");
  return state;
}

std::string WindowStateText(const WindowState& state) {
  std::string out;
  if (state.size)
    out += "width=" + std::to_string(state.size->width) +
           "\nheight=" + std::to_string(state.size->height) + "\n";
  if (state.maximized) out += "maximized=1\n";
  AppendList(out, state.discovery, "discovery_");
  AppendList(out, state.monitor, "monitor_");
  return out;
}

std::optional<WindowSize> ParseWindowSize(const std::string& text) {
  return ParseWindowState(text).size;
}

WindowState LoadWindowState() {
  FileBytes file = ReadFileBounded(WindowSizePath(), kMaxFileBytes);
  // A file that is missing, unreadable or too large gives the default state, with no message to
  // the user.
  if (file.status != ReadStatus::Ok) return {};
  return ParseWindowState(std::string(file.bytes.begin(), file.bytes.end()));
}

bool SaveWindowState(const WindowState& state) {
  const std::string text = WindowStateText(state);
  return ReplaceFileAtomically(
      WindowSizePath(), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool WindowStateFileExists() {
  struct stat st;
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone.
  return lstat(WindowSizePath().c_str(), &st) == 0;
}

std::optional<WindowSize> LoadWindowSize() {
  return LoadWindowState().size;
}

// The state written holds only the size, so a saved maximized flag and list layouts do not survive
// this call; use SaveWindowState to keep them.
bool SaveWindowSize(const WindowSize& size) {
  WindowState state;
  state.size = size;
  return SaveWindowState(state);
}

}  // namespace quorix
