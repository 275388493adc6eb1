// Applying a switch's reply to the device tables and their list rows. Each call
// works on the reply record its caller decoded (the caller's own ReplyScratch), so
// a reply handled inside a message box of another leaves that one's record alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/device_record.h"

namespace quorix {

inline constexpr const char* kAddFailFull = "Add fail, out of 256 devices";
inline constexpr const char* kSetSuccessful = "Set Successful";

// Copies reply over target; a reply that does not report the IP mode (3) from a
// switch of revision 2 or more keeps the target's IP mode.
void MergeReplyRecord(DeviceRecord& target, const DeviceRecord& reply);

// A successful reply, its options read into scratch (ReadManagementReply): finds
// the switch (monitor table by IP, then by MAC, else discovery table by MAC or
// the next free slot), merges, shows its row, confirms a pending change request
// with "Set Successful" and gives the remembered selection back. 0, or -1 when
// the discovery table is full ("Add fail, out of 256 devices").
int ApplyDeviceReply(DeviceRecord& scratch);
// The same for a reply with result 6 or 255 (after its error box) to command: a
// plain copy, and a matching pending request is cleared without a message.
int ApplyErrorReply(DeviceRecord& scratch, uint16_t command);
// A reply whose versionMajor is not 2: recorded from its header alone.
void ApplyLegacyReply(DeviceRecord& scratch);

}  // namespace quorix
