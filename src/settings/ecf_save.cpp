// The writer of define.ecf: changes one value in place and replaces the file.
#include "settings/ecf_save.h"

#include <iterator>
#include <optional>
#include <string>

#include "platform/file_io.h"
#include "platform/message_box.h"
#include "settings/define_ecf.h"
#include "settings/ecf_values.h"

namespace quorix {
namespace {

// Keys of entries 4 to 9, each searched from where the previous one was found.
constexpr std::string_view kKeys[] = {
    "multicast_interface_on_off=", "multicast_timer_flag=",
    "strlen_multi_timer=",         "multicast_timer=",
    "refresh_time_len=",           "refresh_time=",
};
constexpr size_t kKeyCount = std::size(kKeys);
constexpr size_t kMaxDigits = 9;  // a length entry is one digit

// Writes value over the room [start, end); a longer value moves the rest back.
void WriteInPlace(std::string& text, size_t start, size_t end, std::string_view value) {
  size_t room = end - start;
  text.replace(start, value.size() <= room ? value.size() : room, value);
}

bool IsLineBreak(char c) {
  return c == '\r' || c == '\n';
}

}  // namespace

EcfRewrite RewriteDefineEcf(std::span<const uint8_t> file, int which, std::string_view text) {
  EcfRewrite r;
  if (file.size() > kMaxEcfBytes) {
    r.status = EcfSaveStatus::TooLarge;
    return r;
  }
  r.checksumOk = IsIntact(file);
  bool valueFits = which == kSetMulticastTimerFlag ? text.size() == 1
                   : which == kSetMulticastTimer || which == kSetRefreshTime
                       ? text.size() <= kMaxDigits
                       : false;
  if (!valueFits) {
    r.status = EcfSaveStatus::BadValue;
    return r;
  }

  std::string plain(file.begin(), file.end());
  Decipher(std::span<uint8_t>(reinterpret_cast<uint8_t*>(plain.data()), plain.size()));

  size_t key[kKeyCount];
  size_t value[kKeyCount];
  size_t from = 0;
  for (size_t j = 0; j < kKeyCount; ++j) {
    key[j] = plain.find(kKeys[j], from);
    if (key[j] == std::string::npos) return r;  // BadLayout
    value[j] = key[j] + kKeys[j].size();
    // A key found inside the previous value would be overwritten below.
    if (j > 0 && key[j] < value[j - 1]) return r;
    from = key[j];
  }
  enum { k4, k5, k6, k7, k8, k9 };
  auto noted = [&](size_t j, size_t width) -> std::optional<std::string> {
    if (value[j] + width > plain.size()) return std::nullopt;
    return plain.substr(value[j], width);
  };
  auto v4 = noted(k4, 1), v5 = noted(k5, 1), v6 = noted(k6, 1), v8 = noted(k8, 1);
  if (!v4 || !v5 || !v6 || !v8) return r;
  auto v7 = noted(k7, EcfWidth(*v6));
  auto v9 = noted(k9, EcfWidth(*v8));
  if (!v7 || !v9) return r;
  const size_t cut = value[k9] + v9->size();
  if (cut + 2 > file.size()) return r;
  // The two bytes after entry 9's value are kept as they are in the file.
  const uint8_t kept[2] = {file[cut], file[cut + 1]};

  if (which == kSetMulticastTimerFlag) {
    v5 = std::string(text);
  } else if (which == kSetMulticastTimer) {
    v6 = std::to_string(text.size());
    v7 = std::string(text);
  } else {
    v8 = std::to_string(text.size());
    v9 = std::string(text);
  }

  std::string out = plain.substr(0, cut);
  // The room of a value runs to the line break before the next key, so that a
  // longer value moves the line break back instead of overwriting it. Writing
  // from the last entry back keeps the earlier positions valid.
  auto roomEnd = [&](size_t j) {
    size_t end = key[j + 1];
    while (end > value[j] && IsLineBreak(out[end - 1])) --end;
    return end;
  };
  const std::string* values[kKeyCount] = {&*v4, &*v5, &*v6, &*v7, &*v8, &*v9};
  WriteInPlace(out, value[k9], cut, *values[k9]);
  for (size_t j = k8 + 1; j-- > 0;) WriteInPlace(out, value[j], roomEnd(j), *values[j]);

  r.bytes.assign(out.begin(), out.end());
  Encipher(r.bytes);
  r.bytes.insert(r.bytes.end(), kept, kept + 2);
  AppendChecksum(r.bytes);
  // The 16-bit sum can wrap while the trailer is added; such a file would fail
  // its check at the next start, so it is never written.
  if (r.bytes.size() > kMaxEcfBytes || !IsIntact(r.bytes)) {
    r.bytes.clear();
    r.status = EcfSaveStatus::TooLarge;
    return r;
  }
  r.status = EcfSaveStatus::Ok;
  return r;
}

int SaveSetting(int which, const std::string& text, CWnd* owner) {
  const std::string path = DefineEcfPath();
  FileBytes file = ReadFileBounded(path, kMaxEcfBytes);
  if (file.status == ReadStatus::TooLarge) {
    AppMessageBox(owner, "file size too large");
    return -1;
  }
  if (file.status != ReadStatus::Ok) {
    AppMessageBox(owner, "open file fail");
    return -1;
  }
  EcfRewrite r = RewriteDefineEcf(file.bytes, which, text);
  if (!r.checksumOk) AppMessageBox(owner, "define.ecf checksum error");
  switch (r.status) {
    case EcfSaveStatus::Ok:
      break;
    case EcfSaveStatus::BadLayout:
      AppMessageBox(owner, "define.ecf format error");
      return -1;
    case EcfSaveStatus::BadValue:
      return -1;
    case EcfSaveStatus::TooLarge:
      AppMessageBox(owner, "file size too large");
      return -1;
  }
  if (!ReplaceFileAtomically(path, r.bytes)) {
    AppMessageBox(owner, "ECF File created fail");
    return -1;
  }
  return 0;
}

}  // namespace quorix
