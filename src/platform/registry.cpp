#include "platform/registry.h"

#include <map>
#include <mutex>
#include <string_view>

#include "platform/exe_path.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "platform/user_folders.h"

namespace quorix {
namespace {

// The file is a handful of lines; anything bigger is not ours.
constexpr size_t kMaxRegistryBytes = 1 << 20;

using Values = std::map<std::string, std::string>;
using Keys = std::map<std::string, Values>;

std::mutex g_mutex;

// File layout, one key per section:
//   [key]
//   "name"="value"
// Names and values escape backslash, quote and control bytes so that any path fits.
std::string Quote(std::string_view s) {
  static const char* kHex = "0123456789abcdef";
  std::string out = "\"";
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted string starting at line[pos]; advances pos past it.
bool Unquote(std::string_view line, size_t& pos, std::string& out) {
  if (pos >= line.size() || line[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < line.size()) {
    char c = line[pos++];
    if (c == '"') return true;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (pos >= line.size()) return false;
    char e = line[pos++];
    if (e == 'x') {
      if (pos + 2 > line.size()) return false;
      int hi = HexDigit(line[pos]);
      int lo = HexDigit(line[pos + 1]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      pos += 2;
    } else {
      out += e;
    }
  }
  return false;
}

Keys Parse(std::string_view text) {
  Keys keys;
  Values* current = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      current = &keys[std::string(line.substr(1, line.size() - 2))];
      continue;
    }
    size_t pos = 0;
    std::string name, value;
    // Lines that do not parse are dropped: the file is written only by us.
    if (current && Unquote(line, pos, name) && pos < line.size() && line[pos] == '=' &&
        Unquote(line, ++pos, value) && pos == line.size()) {
      (*current)[name] = value;
    }
  }
  return keys;
}

std::string Format(const Keys& keys) {
  std::string out;
  for (const auto& [key, values] : keys) {
    out += '[' + key + "]\n";
    for (const auto& [name, value] : values) out += Quote(name) + '=' + Quote(value) + '\n';
  }
  return out;
}

// Reads the store; a missing file is an empty store.
bool ReadStore(const std::string& path, Keys& keys) {
  FileBytes file = ReadFileBounded(path, kMaxRegistryBytes);
  if (file.status == ReadStatus::Missing) return true;
  if (file.status != ReadStatus::Ok) return false;
  keys = Parse({reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()});
  return true;
}

// Loads the store, creating its folder: the counterpart of opening the key.
bool OpenStore(const std::string& path, Keys& keys) {
  return !path.empty() && MakeFolders(ParentFolder(path)) && ReadStore(path, keys);
}

bool ValidKey(const std::string& key) {
  return !key.empty() && key.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

std::string RegistryFilePath() {
  const std::string home = UserConfigHome();
  return home.empty() ? std::string() : home + "/quorix/registry";
}

RegistryStatus RegistrySetString(const std::string& key, const std::string& name,
                                 const std::string& value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string path = RegistryFilePath();
  Keys keys;
  if (!ValidKey(key) || !OpenStore(path, keys)) return RegistryStatus::KeyFail;
  keys[key][name] = value;
  std::string text = Format(keys);
  if (!ReplaceFileAtomically(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}))
    return RegistryStatus::SaveFail;
  return RegistryStatus::Ok;
}

std::optional<std::string> RegistryGetString(const std::string& key, const std::string& name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string path = RegistryFilePath();
  Keys keys;
  if (path.empty() || !ReadStore(path, keys)) return std::nullopt;
  auto k = keys.find(key);
  if (k == keys.end()) return std::nullopt;
  auto v = k->second.find(name);
  if (v == k->second.end()) return std::nullopt;
  return v->second;
}

void RegisterRunAsAdmin() {
  // Plain boxes: no icon, and the application title stands in for the default caption.
  RegistryStatus status = RegistrySetString(kRunAsAdminKey, ExecutablePath(), kRunAsAdminData);
  if (status == RegistryStatus::KeyFail) {
    MessageBox(nullptr, "Add register fail", kAppTitle, BoxIcon::None);
    // Going on with no key open, the value cannot be written either.
    MessageBox(nullptr, "save fail", kAppTitle, BoxIcon::None);
  } else if (status == RegistryStatus::SaveFail) {
    MessageBox(nullptr, "save fail", kAppTitle, BoxIcon::None);
  }
}

}  // namespace quorix
