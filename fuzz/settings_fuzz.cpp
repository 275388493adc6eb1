// define.ecf readers over arbitrary file bytes: the start-up reader, the entry
// printer of quorix-ecf and the in-place writer.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "settings/define_ecf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> file(data, size);
  quorix::Settings settings;
  quorix::LoadSettingsFromBytes(file, settings);
  std::array<std::string, 9> entries;
  quorix::ReadEcfEntries(file, entries);

  static const char* const kTexts[] = {"1", "120", "123456789", ""};
  for (int which = 1; which <= 3; ++which) {
    for (const char* text : kTexts) {
      quorix::EcfRewrite r = quorix::RewriteDefineEcf(file, which, text);
      // Whatever came in, a file the writer would save passes its check and fits.
      if (r.status == quorix::EcfSaveStatus::Ok &&
          (!quorix::IsIntact(r.bytes) || r.bytes.size() > quorix::kMaxEcfBytes))
        __builtin_trap();
    }
  }
  return 0;
}
