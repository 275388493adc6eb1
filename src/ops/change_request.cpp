/*
 * Turns a chosen switch into the target, header and options of a change request and sends the
 * datagram. The target's unicast flag picks both the command number and the send path, so a header
 * built with ChangeCommand matches the way SendChangeDatagram sends it. Writes to the pending
 * request and the poll notes happen only under fromWindow, which keeps a command's request out of
 * the window's state.
 */
#include "ops/change_request.h"

#include "devices/device_tables.h"
#include "devices/liveness.h"
#include "net/transport.h"
#include "platform/message_box.h"
#include "protocol/pending_request.h"
#include "protocol/set_options.h"
#include "settings/settings.h"

namespace quorix {

ChangeTarget SelectedTarget() {
  const DeviceSelection& sel = Selection();
  const DeviceRecord& r = SelectedRecord();
  ChangeTarget t;
  t.macText = std::string(FieldText(r.macText));
  t.ipAddress = r.ipAddress;
  t.ipMode = r.ipMode;
  t.unicast = sel.inMonitorList;
  t.fromWindow = true;
  t.monitorSlot = sel.inMonitorList ? sel.index : -1;
  return t;
}

ChangeTarget CommandTarget(const DeviceRecord& r, bool unicast) {
  ChangeTarget t;
  t.macText = std::string(FieldText(r.macText));
  t.ipAddress = r.ipAddress;
  t.ipMode = r.ipMode;
  t.unicast = unicast;
  return t;
}

uint16_t ChangeCommand(const ChangeTarget& target) {
  return target.unicast ? kCmdSetFromMonitor : kCmdSetFromDiscovery;
}

MgmtHeader ChangeRequestHeader(uint16_t command, std::string_view macText) {
  MgmtHeader h;
  h.versionMajor = 2;
  // A MAC text that is not hexadecimal leaves the target all zero.
  TextToBytes(macText, h.targetMac);
  h.command = command;
  h.protocolId = CurrentSettings().protocolId;
  h.sequence = CurrentSetSequence();
  return h;
}

int IpModeChangeFor(int chosen, int recorded) {
  if (chosen == kIpStatic && recorded != kIpStatic) return kChangeToStatic;
  // Moving between the two dynamic modes also counts: DHCP chosen over a recorded Bootp gives
  // kChangeToDynamic, DHCP over DHCP gives kChangeNone.
  if ((chosen == kIpDhcp || chosen == kIpBootp) && chosen != recorded) return kChangeToDynamic;
  return kChangeNone;
}

void NoteSetTarget(const ChangeTarget& target) {
  if (target.fromWindow) CopyField(Pending().setTargetMacText, target.macText);
}

size_t AppendSetOptions(std::span<uint8_t> datagram, const DeviceRecord& request, int change,
                        const ChangeTarget& target) {
  // The datagram must hold at least kHeaderSize bytes, or subspan is undefined; written.length
  // excludes the header, so it is added back below.
  SetOptionsWritten written = BuildSetOptions(datagram.subspan(kHeaderSize), request, change);
  if (written.wroteIpAddress && target.fromWindow) Pending().setTargetIp = written.ipAddress;
  return kHeaderSize + written.length;
}

std::string SendChangeDatagram(const ChangeTarget& target, std::span<const uint8_t> datagram,
                               const char* unicastError) {
  if (target.unicast) {
    // Noted before the send, so a failed send has been noted too.
    if (target.fromWindow) NotePoll(target.monitorSlot);
    if (Network().SendUnicast(target.ipAddress, datagram) != 0) return unicastError;
    return {};
  }
  if (target.fromWindow) NotePollAll();
  // A failed broadcast ends the test, and the multicast is then not tried.
  if (Network().SendBroadcast(datagram) != 0 || Network().SendMulticast(datagram) != 0)
    return "UDP set send error";
  return {};
}

void ShowSendFailure(const std::string& text) {
  if (!text.empty()) MessageBox(nullptr, text, "Error", BoxIcon::Error);
}

}  // namespace quorix
