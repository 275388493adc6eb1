// Whether a client's owner still answers, as plain data driven with the time
// of each step. While it waits the client asks (an echo) whenever none is out
// and the last went kEchoEvery ago; the owner reads it in turn with the
// client's requests, so its answer says they were read. An echo unanswered for
// kOwnerSilence makes the owner silent (stopped, or hung); a switch's silence
// is judged only while the owner answers.
#pragma once

#include <chrono>
#include <optional>

namespace quorix {

inline constexpr std::chrono::milliseconds kEchoEvery{250};
inline constexpr std::chrono::milliseconds kOwnerSilence{2000};
// An echo out longer than this means the owner did not read the client's
// requests in time for their answers to count.
inline constexpr std::chrono::milliseconds kEchoGrace{500};

class OwnerHearing {
 public:
  using Time = std::chrono::steady_clock::time_point;

  explicit OwnerHearing(Time now) : heard_(now) {}

  // Any message from the owner; echoed: the answer to the echo that is out.
  void Heard(Time now, bool echoed);
  // True when an echo is to go now; it counts as sent.
  bool TakeEchoDue(Time now);

  bool Silent(Time now) const { return echoOut_ && now - *echoOut_ >= kOwnerSilence; }
  // The owner has answered since then, answers now, and had no gap between:
  // what its clients asked since then surely left and their answers came back.
  bool AnsweredThroughout(Time since, Time now) const;

 private:
  Time heard_;
  std::optional<Time> echoOut_;
  std::optional<Time> lastEcho_;
  std::optional<Time> gapEnded_;  // when an echo last came back after kEchoGrace
};

}  // namespace quorix
