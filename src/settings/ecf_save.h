// The writer of define.ecf: changes one value in place and replaces the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace quorix {

class CWnd;

// Which value SaveSetting changes.
enum EcfSetting {
  kSetMulticastTimerFlag = 1,
  kSetMulticastTimer = 2,  // with its length entry
  kSetRefreshTime = 3,     // with its length entry
};

enum class EcfSaveStatus {
  Ok,
  BadLayout,  // a key of entries 4 to 9 or one of its values is missing
  BadValue,   // the new text does not fit its entry
  TooLarge,   // the new file would exceed kMaxEcfBytes or could not pass its check
};

// The in-place rewrite of a file image: the new file's bytes, trailer included.
// checksumOk tells whether the old image passed its check (the save goes on anyway).
struct EcfRewrite {
  EcfSaveStatus status = EcfSaveStatus::BadLayout;
  bool checksumOk = false;
  std::vector<uint8_t> bytes;
};
EcfRewrite RewriteDefineEcf(std::span<const uint8_t> file, int which, std::string_view text);

// Writes one changed value back to ConfigFolder()/define.ecf, replacing the file
// whole so that a failed save leaves the old file. Returns 0, or -1 on failure
// (shown in the application's standard box). The settings in memory are the
// caller's to update.
int SaveSetting(int which, const std::string& text, CWnd* owner = nullptr);

}  // namespace quorix
