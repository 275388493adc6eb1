#include "protocol/settable_presets.h"

#include "protocol/option_table.h"

namespace quorix {

void PresetSettableOptions(DeviceRecord& r) {
  // Revisions 1 and 2 predate option 129 and have fixed option sets.
  uint32_t word0;
  if (r.versionRevision == 1) {
    word0 = OptionsUpTo(kOptPassword);
  } else if (r.versionRevision == 2) {
    word0 = OptionsUpTo(kOptIpMode);
  } else {
    return;
  }
  r.settableOptions[0] = word0;
  r.settableOptions[1] = r.settableOptions[2] = r.settableOptions[3] = 0;
}

}  // namespace quorix
