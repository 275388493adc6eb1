// What the three change requests share: the header form, the IP mode change and
// the send by unicast or by broadcast and multicast.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "protocol/bytes.h"
#include "protocol/mgmt.h"

namespace quorix {

// 7 for a switch chosen in the Monitor List, 3 for one chosen in the Discovery List.
uint16_t ChangeCommand();

// The change-request header: versionMajor 2, the target MAC from macText, the
// command, the protocol identifier and the current setSequence; all else 0.
MgmtHeader ChangeRequestHeader(uint16_t command, std::string_view macText);

// The IP mode change code from the chosen mode and the switch's recorded one.
int IpModeChangeFor(int chosen, int recorded);

// Notes the target's MAC text in the pending request.
void NoteSetTarget(std::string_view macText);

// Writes the header-following options of a configuration or DHCP refresh
// request after the header in datagram; when option 4 went, the pending request
// notes the address, so that the moved switch's answer is found. The whole
// datagram's length.
size_t AppendSetOptions(std::span<uint8_t> datagram, const DeviceRecord& request, int change);

// Counts the poll and sends: unicast to the selected switch for the Monitor List,
// else broadcast and then multicast. A failure shows unicastError or "UDP set send
// error" (no owner) and returns -1; 0 when sent.
int SendChangeDatagram(std::span<const uint8_t> datagram, const char* unicastError);

}  // namespace quorix
