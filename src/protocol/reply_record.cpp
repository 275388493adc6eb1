#include "protocol/reply_record.h"

#include <span>

#include "protocol/bytes.h"
#include "protocol/settable_presets.h"
#include "protocol/text_codec.h"

namespace quorix {

std::optional<DeviceRecord> RecordFromReplyHeader(const MgmtHeader& h, uint32_t sourceHostOrder,
                                                  uint32_t protocolId) {
  if (h.protocolId != protocolId || h.versionMinor != 1) return std::nullopt;
  DeviceRecord r{};
  r.ipMode = kIpNotReported;
  r.groupInterval = -1;
  CopyField(r.macText, MacToText(std::span<const uint8_t, 6>(h.targetMac)));
  r.versionMajor = h.versionMajor;
  r.versionRevision = h.versionRevision;
  PresetSettableOptions(r);
  r.versionMinor = h.versionMinor;
  CopyField(r.ipText, DottedText(sourceHostOrder));
  r.ipAddress = sourceHostOrder;
  // Loader-mode answers; older majors are recorded from their header alone.
  if (h.versionMajor == 2 && (h.command == kReplyLoader || h.command == kReplySetLoader)) {
    r.loaderMode = kLoaderMode;
  }
  return r;
}

}  // namespace quorix
