// Desktop notifications of a monitored switch's liveness: one when the check
// first marks it not alive, one when it answers again; never one per tick.
#pragma once

#include <string>

#include "protocol/device_record.h"

namespace quorix {

// "<system name> (<ip>) is not answering" / "... answers again"; a switch
// without a name is named by its address alone.
std::string NotAnsweringText(const DeviceRecord& r);
std::string AnswersAgainText(const DeviceRecord& r);

// Called where the record's aliveState changes: from another state to 2 (marked
// not alive) and from 2 to 1 (a reply was applied).
void NoteAliveStateChange(const DeviceRecord& r, int fromState, int toState);

}  // namespace quorix
