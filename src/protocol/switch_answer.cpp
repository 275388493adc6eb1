#include "protocol/switch_answer.h"

#include "protocol/header.h"

namespace quorix {

bool IsSequencedReply(uint16_t command) {
  return command == kReplySetFromDiscovery || command == kReplyUpgradeTrigger;
}

ReplyVerdict JudgeReply(const ManagementReply& reply, uint16_t faceSequence) {
  if (reply.record.versionMajor != 2) return ReplyVerdict::Answer;
  if (IsSequencedReply(reply.command) && reply.sequence != faceSequence) return ReplyVerdict::Stale;
  if (reply.result != 0) return ReplyVerdict::Refused;
  if (reply.command == kReplyNoTableChange) return ReplyVerdict::NoChange;
  return ReplyVerdict::Answer;
}

}  // namespace quorix
