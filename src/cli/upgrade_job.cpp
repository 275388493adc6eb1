/*
 * Moves one switch's upgrade through its phases, from the trigger over the upload and the wait for
 * the restart to rediscovery. The caller supplies replies, datagrams and the time; Start, OnReply,
 * OnTftp, Tick and Cancel store that time in now_, because the upload session calls back from
 * inside them and its timers and deadlines are counted from now_. Such a callback can end the job
 * before the call into the session returns. Verdicts go through Finish, where the first one stands
 * and later ones are dropped.
 */
#include "cli/upgrade_job.h"

#include <array>

#include "firmware/tftp_packets.h"
#include "firmware/upgrade_trigger.h"
#include "firmware/upgrade_verification.h"
#include "net/transport.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "protocol/switch_answer.h"

namespace quorix::cli {

namespace {

constexpr std::chrono::milliseconds kCancelAckWait{3000};

std::string Bytes(uint32_t sent, uint32_t size) {
  return std::to_string(sent) + "/" + std::to_string(size) + " bytes";
}

}  // namespace

// session_ gets *this while the members declared after it, such as timers_ and events_, are not
// built yet, so its constructor may keep the reference but must not call back through it.
UpgradeJob::UpgradeJob(const DeviceRecord& record, std::string firmwarePath, std::string password,
                       FirmwareReader reader)
    : record_(record),
      password_(std::move(password)),
      session_(*this, UpgradeTarget{record.ipAddress, record.subnetMask, std::move(firmwarePath)},
               std::move(reader)) {}

void UpgradeJob::Start(Clock::time_point now, uint16_t sequence, int resends) {
  now_ = now;
  sequence_ = sequence;
  resendsLeft_ = resends;
  claim_.emplace(record_.ipAddress);
  if (claim_->OtherUpload()) {
    claim_.reset();
    Finish(kOtherUploadText);
    return;
  }
  // A failed send has already finished the job; going on would overwrite Phase::Done with
  // Triggered.
  if (!SendTrigger()) return;
  phase_ = Phase::Triggered;
  Event("trigger sent");
}

// False means the job is finished, so callers must stop there. A repeat carries the same
// sequence_, so a late answer to an earlier copy still counts, and each send starts a full wait
// anew.
bool UpgradeJob::SendTrigger() {
  std::array<uint8_t, kDatagramSize> datagram{};
  size_t length = BuildUpgradeTrigger(datagram, FieldText(record_.macText), sequence_,
                                      record_.loaderMode == kLoaderMode, password_);
  if (Network().SendUnicast(record_.ipAddress, std::span(datagram).first(length)) < 0) {
    Finish("Upgrade trigger send error");
    return false;
  }
  triggerDue_ = now_ + std::chrono::milliseconds(kTriggerWaitMs);
  return true;
}

void UpgradeJob::OnReply(const SwitchReply& reply, Clock::time_point now) {
  now_ = now;
  if (FieldText(reply.record.macText) != FieldText(record_.macText)) return;
  if (phase_ == Phase::Triggered && reply.command == kReplyUpgradeTrigger &&
      JudgeReply(reply, sequence_) != ReplyVerdict::Stale) {
    // A refusal also counts as an answer: it stops the resends but does not end the job. Tick ends
    // it with kTriggerFail once triggerDue_ has passed, unless an acceptance came by then. An
    // acceptance does not start the upload here either; that too waits for triggerDue_.
    triggerAnswered_ = true;
    if (reply.result == 0) {
      accepted_ = true;
    } else {
      Event("the switch refused the trigger: " + reply.errorText);
    }
    return;
  }
  // The upgraded switch seen again after its restart (by MAC: its address may change).
  if (phase_ == Phase::Rediscovering && passes_ > 0 && reply.result == 0 &&
      (reply.command == kReplyDiscovery || reply.command == kReplyLoader)) {
    // Asking for passes_ > 0 keeps a discovery answer from before this job's first pass from being
    // taken for the restarted switch.
    Finish(kUpgradeSuccessful, true);
  }
}

void UpgradeJob::OnTftp(std::span<const uint8_t> datagram, Clock::time_point now) {
  now_ = now;
  if (phase_ != Phase::Uploading) return;
  // While cancelling, the session is not given the datagram, so it cannot react with the next
  // block. Only the acknowledgement of the current block ends the job here; anything else is
  // dropped and cancelDue_ decides.
  if (cancelling_) {
    TftpPacket p = ParseTftpPacket(datagram);
    if (p.opcode == kTftpAck && p.block == session_.State().currentBlock) {
      Finish("Cancelled at " + Bytes(maxBytes_, FileSize()) + ": block " + std::to_string(p.block) +
             " was acknowledged; the switch was sent nothing more and keeps its firmware");
    }
    return;
  }
  session_.OnDatagram(datagram, record_.ipAddress);
}

void UpgradeJob::Tick(Clock::time_point now) {
  now_ = now;
  if (phase_ == Phase::Triggered && now >= triggerDue_) {
    // Lost on the way (no answer at all, not a refusal): the same trigger again.
    if (!triggerAnswered_ && resendsLeft_ > 0) {
      // With resends = 2 the trigger goes out three times: at the start, after the first wait and
      // after the second. When the third wait ends unanswered, resendsLeft_ is 0 and the job fails
      // below.
      --resendsLeft_;
      if (SendTrigger()) Event("no answer to the trigger: sent again");
      return;
    }
    if (!accepted_) {
      Finish(kTriggerFail);
      return;
    }
    // The phase is set before the session starts, since the session may call back at once and
    // Finish must be able to have the last word on phase_.
    phase_ = Phase::Uploading;
    uploadStart_ = now;
    Event("trigger accepted, uploading");
    session_.Start();
  }
  if (cancelling_ && now >= cancelDue_) {
    Finish("Cancelled at " + Bytes(maxBytes_, FileSize()) + ": block " +
           std::to_string(session_.State().currentBlock) +
           " was not acknowledged; the switch was sent nothing more");
    return;
  }
  // passDue_ is left in the past here, so PassDue turns true at once and the first pass needs no
  // further wait.
  if (phase_ == Phase::Waiting && now >= passDue_) {
    phase_ = Phase::Rediscovering;
    Event("rediscovering");
  }
  // PassSent moves passDue_ on after the last pass too, so that pass gets its full time for an
  // answer before the job fails.
  if (phase_ == Phase::Rediscovering && passes_ >= kMaxVerifyPasses && now >= passDue_) {
    Finish(kUpgradeFail);
    return;
  }
  // Timers due now, earliest first; a handler may start or stop timers.
  for (int guard = 0; guard < 16 && !cancelling_; ++guard) {
    // The search starts afresh each round because OnTimer may add or erase entries. After 16
    // rounds the rest stays due for the next Tick, so a handler that keeps setting due timers
    // cannot hold the loop.
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.due <= now && (next == timers_.end() || it->second.due < next->second.due))
        next = it;
    }
    if (next == timers_.end()) break;
    int id = next->first;
    // Rescheduled before the handler runs, which may stop this very timer. With a period of 1000
    // ms and a due time of 5000, a Tick at 5300 gives 6000 and keeps the beat; a Tick at 7200
    // finds 6000 already past and gives 8200, so missed beats are not made up.
    next->second.due += next->second.period;
    if (next->second.due <= now) next->second.due = now + next->second.period;
    session_.OnTimer(id);
    if (Done()) return;
  }
}

// Mirrors the conditions in Tick: a deadline Tick would ignore must not be reported, or the caller
// would wake for nothing. That is why session timers are left out while cancelling.
// time_point::max() means that nothing is pending.
UpgradeJob::Clock::time_point UpgradeJob::NextDue() const {
  Clock::time_point next = Clock::time_point::max();
  auto take = [&next](Clock::time_point t) {
    if (t < next) next = t;
  };
  if (phase_ == Phase::Triggered) take(triggerDue_);
  if (cancelling_) take(cancelDue_);
  if (phase_ == Phase::Waiting || phase_ == Phase::Rediscovering) take(passDue_);
  if (!cancelling_) {
    for (const auto& [id, t] : timers_) take(t.due);
  }
  return next;
}

bool UpgradeJob::PassDue(Clock::time_point now) const {
  return phase_ == Phase::Rediscovering && passes_ < kMaxVerifyPasses && now >= passDue_;
}

// Must follow each pass the caller sends; without it PassDue stays true and the passes are not
// counted towards kMaxVerifyPasses.
void UpgradeJob::PassSent(Clock::time_point now) {
  ++passes_;
  passDue_ = now + std::chrono::milliseconds(kVerifyPassMs);
}

void UpgradeJob::Cancel(Clock::time_point now) {
  now_ = now;
  switch (phase_) {
    case Phase::Queued:
      Finish("Cancelled: not started");
      break;
    case Phase::Triggered:
      Finish("Cancelled after the trigger: the switch was sent no firmware");
      break;
    case Phase::Uploading:
      if (session_.Waiting()) {
        Finish(
            "Cancelled after the upload: every block was acknowledged, the restart was not "
            "verified");
      } else if (session_.State().currentBlock == 0) {
        Finish("Cancelled before the first block: the switch was sent no firmware");
      } else {
        // The block in flight is left to be acknowledged, so the switch is not
        // left with a block it was never answered for.
        cancelling_ = true;
        cancelDue_ = now + kCancelAckWait;
      }
      break;
    case Phase::Waiting:
    case Phase::Rediscovering:
      Finish("Cancelled while verifying: the upload was complete, the switch was not seen again");
      break;
    case Phase::Done:
      break;
  }
}

// The answered callback is not run, so nothing may depend on it here; the job ends through Outcome
// or CloseWindow.
void UpgradeJob::ShowErrorBox(const std::string& text, const char*, std::function<void()>) {
  if (!Done()) Event(text);
}

void UpgradeJob::Outcome(const UploadOutcome& outcome) {
  if (Done()) return;
  switch (outcome.end) {
    case UploadEnd::FinalBlockAcknowledged:
      // Only the upload's clock stops here; StartVerification moves the phase on.
      uploadEnd_ = now_;
      break;
    case UploadEnd::DeviceNotFound:
      Finish("Device not found");
      break;
    case UploadEnd::Failed:
    case UploadEnd::InvalidFile:
      // The dialog would stay open (or close after its box); the command line ends here.
      Finish(outcome.reason);
      break;
  }
}

// Starting a timer that already runs replaces its due time and period.
void UpgradeJob::StartTimer(int timerId, int periodMs) {
  timers_[timerId] = {now_ + std::chrono::milliseconds(periodMs),
                      std::chrono::milliseconds(periodMs)};
}

void UpgradeJob::StopTimer(int timerId) {
  timers_.erase(timerId);
}

void UpgradeJob::ShowStatus(std::string_view text) {
  status_ = std::string(text);
  // Keeps the highest count seen, so the figure shown does not drop if the session's own count
  // does.
  if (session_.State().bytesSent > maxBytes_) maxBytes_ = session_.State().bytesSent;
}

void UpgradeJob::ShowProgress(int) {
  if (session_.State().bytesSent > maxBytes_) maxBytes_ = session_.State().bytesSent;
}

void UpgradeJob::StartVerification() {
  const int wait = RestartWaitSeconds(record_.upgradeWaitA, record_.upgradeWaitB);
  phase_ = Phase::Waiting;
  passDue_ = now_ + std::chrono::seconds(wait);
  // Tick fires timers in whatever phase, so any the session left running would go on during the
  // wait.
  timers_.clear();
  claim_.reset();  // the upload is over; the switch restarts
  Event("upload complete, waiting " + std::to_string(wait) + " s for the restart");
}

void UpgradeJob::CloseWindow() {
  // After a finished upload the verification goes on; a failure has its outcome.
  if (phase_ == Phase::Waiting || Done()) return;
  Finish("Firmware upgrade failed");
}

// Clearing the timers and cancelling_ leaves NextDue with nothing to report. It may run inside a
// session callback, so code that calls the session must check Done() afterwards, as Tick does.
void UpgradeJob::Finish(const std::string& verdict, bool succeeded) {
  if (Done()) return;
  phase_ = Phase::Done;
  verdict_ = verdict;
  succeeded_ = succeeded;
  claim_.reset();
  // Its own time ends here, whatever the other switches still do.
  if (uploadStart_ != Clock::time_point{} && uploadEnd_ == Clock::time_point{}) uploadEnd_ = now_;
  timers_.clear();
  cancelling_ = false;
  Event(verdict);
}

void UpgradeJob::Event(const std::string& text) {
  events_.push_back(text);
}

std::vector<std::string> UpgradeJob::TakeEvents() {
  std::vector<std::string> out;
  out.swap(events_);
  return out;
}

double UpgradeJob::UploadSeconds() const {
  // A default time_point stands for "not set". During the upload the end is now_, so the value
  // grows only as calls bring in a new time.
  Clock::time_point end = uploadEnd_ != Clock::time_point{} ? uploadEnd_ : now_;
  if (uploadStart_ == Clock::time_point{}) return 0;
  return std::chrono::duration<double>(end - uploadStart_).count();
}

}  // namespace quorix::cli
