/*
 * Fills a management header from the arguments and the current settings, encodes it into out and
 * appends the password option outside loader mode.
 */
#include "firmware/upgrade_trigger.h"

#include "protocol/mgmt.h"
#include "settings/settings.h"

namespace quorix {

size_t BuildUpgradeTrigger(std::span<uint8_t> out, std::string_view macText, uint16_t sequence,
                           bool loaderMode, std::string_view password) {
  MgmtHeader h;
  h.versionMajor = 2;
  h.versionMinor = 0;
  TextToBytes(macText, h.targetMac);
  h.versionRevision = 0;
  h.command = kCmdUpgradeTrigger;
  h.result = 0;
  h.protocolId = CurrentSettings().protocolId;
  h.sequence = sequence;
  size_t length = EncodeHeader(h, out);
  // When EncodeHeader gives 0, no option is written and the caller gets 0.
  if (length != 0 && !loaderMode) WriteTextOption(out, length, kOptPassword, password);
  return length;
}

}  // namespace quorix
