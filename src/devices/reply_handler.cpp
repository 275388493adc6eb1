#include "devices/reply_handler.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "devices/device_tables.h"
#include "devices/reply_apply.h"
#include "net/transport.h"
#include "platform/box_queue.h"
#include "platform/wnd.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "protocol/pending_request.h"
#include "protocol/reply_record.h"
#include "protocol/switch_answer.h"
#include "settings/settings.h"

namespace quorix {

namespace {

using ReplyBuffer = std::array<uint8_t, kDatagramSize>;

size_t Capped(size_t received) {
  return received < kDatagramSize ? received : kDatagramSize;
}

// buffer: the caller's own copy of the datagram, zero beyond received, so bytes
// past the end read as zero and a nested call cannot touch it.
void HandleReceived(const ReplyBuffer& buffer, size_t received, uint32_t sourceHostOrder) {
  // This call's own reply and record; none when the reply is not ours.
  std::optional<ManagementReply> reply =
      ReadManagementReply(buffer, received, sourceHostOrder, CurrentSettings().protocolId);
  if (!reply) return;
  DeviceRecord& scratch = reply->record;

  if (scratch.versionMajor != 2) {
    ApplyLegacyReply(scratch);
    return;
  }

  // The upgraded switch seen again after its restart.
  const uint16_t command = reply->command;
  const bool fromUpgradeTarget = FieldText(scratch.macText) == FieldText(Pending().upgradeMacText);
  if (command == kReplyDiscovery && fromUpgradeTarget) UpgradedDeviceSeen().store(1);

  const ReplyVerdict verdict = JudgeReply(*reply, CurrentSetSequence());
  if (verdict == ReplyVerdict::Stale) return;
  if (IsSequencedReply(command)) AdvanceSetSequence();

  // The switch's error.
  if (verdict == ReplyVerdict::Refused) {
    // The box waits its turn, so the row is updated first.
    if (const uint8_t result = reply->result; result == 6 || result == 255)
      ApplyErrorReply(scratch, command);
    QueueBox(MainWindowParts().window, reply->errorText, "Error", BoxIcon::Error);
    return;
  }

  // An accepted upgrade trigger only notes the acceptance.
  if (command == kReplyUpgradeTrigger && fromUpgradeTarget) {
    Pending().upgradeAccepted.store(1);
    return;
  }
  scratch.lastCommand = command;
  if (verdict == ReplyVerdict::Answer) ApplyDeviceReply(scratch);
}

}  // namespace

void HandleReply(std::span<const uint8_t> datagram, uint32_t sourceHostOrder) {
  ReplyBuffer buffer{};
  size_t received = Capped(datagram.size());
  if (received > 0) std::memcpy(buffer.data(), datagram.data(), received);
  HandleReceived(buffer, received, sourceHostOrder);
}

bool HandleReplyFromSocket(int socket) {
  // Received straight into the cleared buffer the handler reads: no second copy.
  ReplyBuffer buffer{};
  SourceAddress from;
  // Also re-arms the socket's read notification.
  ssize_t n = Network().Receive(socket, buffer, from);
  if (n < 0) return false;
  HandleReceived(buffer, Capped(static_cast<size_t>(n)), from.ipHostOrder);
  return true;
}

}  // namespace quorix
