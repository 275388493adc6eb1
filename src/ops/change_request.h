// What the three change requests share: the switch they go to and the way, the
// header form, the IP mode change and the send by unicast or by broadcast and
// multicast.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "protocol/bytes.h"
#include "protocol/device_record.h"
#include "protocol/mgmt.h"

namespace quorix {

// The switch a change request goes to: the window's selected one
// (SelectedTarget), or one a command found on its own.
struct ChangeTarget {
  std::string macText;
  uint32_t ipAddress = 0;            // host order: where a unicast goes
  uint16_t ipMode = kIpNotReported;  // the mode the switch reported
  // Unicast with command 7, as to a Monitor List switch; else broadcast and
  // multicast with command 3, as to a Discovery List switch.
  bool unicast = false;
  // The window's own request: it counts as a poll of the window's Monitor List
  // (of monitorSlot when unicast) and its answer is looked for by the window's
  // reply handling (the pending request). A command's request does neither.
  bool fromWindow = false;
  int monitorSlot = -1;
};

// The selected switch of the window's lists.
ChangeTarget SelectedTarget();
// The same for a switch that is not in the window's tables.
ChangeTarget CommandTarget(const DeviceRecord& r, bool unicast);

// 7 for a unicast target, 3 for one by broadcast and multicast.
uint16_t ChangeCommand(const ChangeTarget& target);

// The change-request header: versionMajor 2, the target MAC from macText, the
// command, the protocol identifier and the current setSequence; all else 0.
MgmtHeader ChangeRequestHeader(uint16_t command, std::string_view macText);

// The IP mode change code from the chosen mode and the switch's recorded one.
int IpModeChangeFor(int chosen, int recorded);

// For the window's request, notes the target's MAC text in the pending request.
void NoteSetTarget(const ChangeTarget& target);

// Writes the header-following options of a configuration or DHCP refresh
// request after the header in datagram; when option 4 went in the window's
// request, the pending request notes the address, so that the moved switch's
// answer is found. The whole datagram's length.
size_t AppendSetOptions(std::span<uint8_t> datagram, const DeviceRecord& request, int change,
                        const ChangeTarget& target);

// Sends: unicast to the target's address, else broadcast and then multicast (the
// window's request counting its polls first). Empty when sent; else unicastError,
// or "UDP set send error" for the broadcast or multicast, for the caller to show.
std::string SendChangeDatagram(const ChangeTarget& target, std::span<const uint8_t> datagram,
                               const char* unicastError);

// Shows a send failure text as the dialogs do (a box without owner); nothing for
// an empty text.
void ShowSendFailure(const std::string& text);

}  // namespace quorix
