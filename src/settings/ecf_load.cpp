// The start-up reader of define.ecf.
#include "settings/ecf_load.h"

#include <algorithm>

#include "platform/file_io.h"
#include "platform/message_box.h"
#include "settings/define_ecf.h"
#include "settings/ecf_values.h"

namespace quorix {
namespace {

constexpr size_t kEntries = 9;

// Removes every CR LF pair: the bytes after it move down two places and a zero
// goes to position L - 2; the length stays L.
void RemoveLineBreaks(std::vector<uint8_t>& b) {
  const size_t n = b.size();
  size_t i = 0;
  // Each removal pulls a zero in from the end, so at most n removals happen.
  for (size_t removals = 0; i + 1 < n && removals <= n;) {
    if (b[i] == '\r' && b[i + 1] == '\n') {
      std::copy(b.begin() + static_cast<ptrdiff_t>(i) + 2, b.end(),
                b.begin() + static_cast<ptrdiff_t>(i));
      b[n - 2] = 0;
      ++removals;
    } else {
      ++i;
    }
  }
}

void ShowLoadError(CWnd* owner, const char* text) {
  MessageBox(owner, text, "file error", BoxIcon::Error);
}

}  // namespace

EcfStatus ReadEcfEntries(std::span<const uint8_t> file, std::array<std::string, 9>& values) {
  const size_t n = file.size();
  if (n < 4 || n > kMaxEcfBytes) return EcfStatus::BadSize;

  std::vector<uint8_t> b(file.begin(), file.end());
  RemoveLineBreaks(b);
  // Cut four bytes before the end (the two kept bytes and the trailer), then
  // decipher everything before the last two.
  b[n - 4] = 0;
  Decipher(std::span<uint8_t>(b).first(n - 2));
  size_t len = static_cast<size_t>(std::find(b.begin(), b.end(), 0) - b.begin());
  std::string_view text(reinterpret_cast<const char*>(b.data()), len);

  // The value of entry k starts right after the k-th "="; keys are not compared.
  size_t start[kEntries] = {};
  size_t from = 0;
  for (size_t k = 0; k < kEntries; ++k) {
    size_t eq = text.find('=', from);
    if (eq == std::string_view::npos) return EcfStatus::BadLayout;
    start[k] = eq + 1;
    from = eq + 1;
  }
  // Fixed widths for entries 1 to 6 and 8; entries 7 and 9 take theirs from 6 and 8.
  constexpr size_t kWidth[kEntries] = {8, 4, 15, 1, 1, 1, 0, 1, 0};
  std::array<std::string, kEntries> v;
  for (size_t k = 0; k < kEntries; ++k) {
    size_t width = k == 6 ? EcfWidth(v[5]) : k == 8 ? EcfWidth(v[7]) : kWidth[k];
    v[k] = std::string(EcfValueAt(text, start[k], width));
  }
  values = std::move(v);
  return EcfStatus::Ok;
}

EcfStatus ParseDefineEcf(std::span<const uint8_t> file, EcfValues& out) {
  if (file.size() < 4 || file.size() > kMaxEcfBytes) return EcfStatus::BadSize;
  if (!IsIntact(file)) return EcfStatus::ChecksumError;
  std::array<std::string, 9> e;
  EcfStatus status = ReadEcfEntries(file, e);
  if (status != EcfStatus::Ok) return status;
  EcfValues v;
  v.protocolId = EcfHex(e[0], 8);
  v.basePort = static_cast<uint16_t>(EcfHex(e[1], 4));
  v.multicastGroup = e[2];
  v.multicast_interface_on_off = EcfDecimal(e[3]);
  v.multicast_timer_flag = EcfDecimal(e[4]);
  v.multicast_timer = EcfDecimal(e[6]);
  v.refresh_time = EcfDecimal(e[8]);
  out = std::move(v);
  return EcfStatus::Ok;
}

int LoadSettingsFromBytes(std::span<const uint8_t> file, Settings& settings, CWnd* owner) {
  EcfValues v;
  switch (ParseDefineEcf(file, v)) {
    case EcfStatus::Ok:
      break;
    case EcfStatus::ChecksumError:
      ShowLoadError(owner, "define.ecf checksum error");
      return -1;
    case EcfStatus::BadSize:
      ShowLoadError(owner, "define.ecf size error");
      return -1;
    case EcfStatus::BadLayout:
      ShowLoadError(owner, "define.ecf format error");
      return -1;
    case EcfStatus::Missing:
      ShowLoadError(owner, "define.ecf not found");
      return -1;
  }
  settings.protocolId = v.protocolId;
  settings.basePort = v.basePort;
  settings.multicastGroup = v.multicastGroup;
  settings.multicast_interface_on_off = v.multicast_interface_on_off;
  settings.multicast_timer_flag = v.multicast_timer_flag;
  settings.multicast_timer = v.multicast_timer;
  settings.refresh_time.store(v.refresh_time);
  return 0;
}

int LoadSettings(CWnd* owner) {
  FileBytes file = ReadFileBounded(DefineEcfPath(), kMaxEcfBytes);
  switch (file.status) {
    case ReadStatus::Ok:
      return LoadSettingsFromBytes(file.bytes, CurrentSettings(), owner);
    case ReadStatus::Missing:
      ShowLoadError(owner, "define.ecf not found");
      return -1;
    case ReadStatus::Unreadable:
      ShowLoadError(owner, "define.ecf open fail");
      return -1;
    case ReadStatus::TooLarge:
      ShowLoadError(owner, "define.ecf size error");
      return -1;
  }
  return -1;
}

}  // namespace quorix
