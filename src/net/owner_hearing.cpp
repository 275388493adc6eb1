/*
 * Tracks one outstanding echo at a time, and from its timing judges whether the owner answered
 * without a gap.
 */
#include "net/owner_hearing.h"

namespace quorix {

void OwnerHearing::Heard(Time now, bool echoed) {
  heard_ = now;
  if (!echoed || !echoOut_) return;
  // An echo answered after 600 ms marks a gap; after 400 ms none.
  if (now - *echoOut_ >= kEchoGrace) gapEnded_ = now;
  echoOut_.reset();
}

bool OwnerHearing::TakeEchoDue(Time now) {
  if (echoOut_ || (lastEcho_ && now - *lastEcho_ < kEchoEvery)) return false;
  echoOut_ = now;
  lastEcho_ = now;
  return true;
}

bool OwnerHearing::AnsweredThroughout(Time since, Time now) const {
  if (heard_ < since) return false;
  if (echoOut_ && now - *echoOut_ >= kEchoGrace) return false;
  return !gapEnded_ || *gapEnded_ < since;
}

}  // namespace quorix
