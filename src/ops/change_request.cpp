#include "ops/change_request.h"

#include "devices/device_tables.h"
#include "devices/liveness.h"
#include "net/transport.h"
#include "ops/validation.h"
#include "platform/message_box.h"
#include "protocol/pending_request.h"
#include "settings/settings.h"

namespace quorix {

uint16_t ChangeCommand() {
  return Selection().inMonitorList ? kCmdSetFromMonitor : kCmdSetFromDiscovery;
}

MgmtHeader ChangeRequestHeader(uint16_t command, std::string_view macText) {
  MgmtHeader h;
  h.versionMajor = 2;
  // A MAC text that is not hexadecimal leaves the target all zero.
  TextToBytes(macText, h.targetMac);
  h.command = command;
  h.protocolId = CurrentSettings().protocolId;
  h.sequence = SetSequence();
  return h;
}

int IpModeChangeFor(int chosen, int recorded) {
  if (chosen == kIpStatic && recorded != kIpStatic) return kChangeToStatic;
  if ((chosen == kIpDhcp || chosen == kIpBootp) && chosen != recorded) return kChangeToDynamic;
  return kChangeNone;
}

void NoteSetTarget(std::string_view macText) {
  CopyField(Pending().setTargetMacText, macText);
}

size_t AppendSetOptions(std::span<uint8_t> datagram, const DeviceRecord& request, int change) {
  SetOptionsWritten written = BuildSetOptions(datagram.subspan(kHeaderSize), request, change);
  if (written.wroteIpAddress) Pending().setTargetIp = written.ipAddress;
  return kHeaderSize + written.length;
}

int SendChangeDatagram(std::span<const uint8_t> datagram, const char* unicastError) {
  const DeviceSelection& sel = Selection();
  if (sel.inMonitorList) {
    NotePoll(sel.index);
    if (Network().SendUnicast(SelectedRecord().ipAddress, datagram) != 0) {
      MessageBox(nullptr, unicastError, "Error", BoxIcon::Error);
      return -1;
    }
    return 0;
  }
  NotePollAll();
  if (Network().SendBroadcast(datagram) != 0 || Network().SendMulticast(datagram) != 0) {
    MessageBox(nullptr, "UDP set send error", "Error", BoxIcon::Error);
    return -1;
  }
  return 0;
}

}  // namespace quorix
