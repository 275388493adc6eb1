// What a switch's reply is, decided one way for every face that reads replies:
// the window's reply handling, the command line's finds and polls, serve. A
// switch chooses the reply code of a poll and the sequence of its discovery and
// poll answers; only the codes and sequences below carry meaning.
#pragma once

#include <cstdint>

#include "protocol/reply_record.h"

namespace quorix {

enum class ReplyVerdict {
  // An answer to a change request or an upgrade trigger that carries another
  // sequence than the face's: stale or repeated, dropped unreported.
  Stale,
  // Result not 0: the switch's error.
  Refused,
  // Successful, and changes nothing (reply code 9).
  NoChange,
  // A switch's answer: result 0 and any other code. A reply of another major
  // version is recorded from its header alone, whatever its result.
  Answer,
};

// Answers to change requests and the upgrade trigger (4 and 11) echo the
// sequence of the request; no other reply's sequence is looked at.
bool IsSequencedReply(uint16_t command);

// faceSequence: the sequence the face's change requests carry now (the window's
// setSequence); a face that sends none gives 0, the sequence of its polls and
// discoveries.
ReplyVerdict JudgeReply(const ManagementReply& reply, uint16_t faceSequence);

// A switch's answer to a poll or a discovery of a face that sends no change
// requests.
inline bool IsSwitchAnswer(const ManagementReply& reply) {
  return JudgeReply(reply, 0) == ReplyVerdict::Answer;
}

}  // namespace quorix
