// What `serve` watches and what it knows of each switch: the rounds of polls, one
// per period, and each switch's state from the answers. Plain data and no I/O:
// the caller sends what Due() returns and hands in the answers, with the time of
// each step, so a test drives it with a clock of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "protocol/device_record.h"

namespace quorix::cli {

using PollClock = std::chrono::steady_clock;

// A range given with --target A.B.C.D/P: its hosts are polled every round, and
// one that answers becomes a switch.
struct AddressRange {
  uint32_t first = 0, last = 0;  // host order, inclusive
  // Off the PC's own networks each host gets a poll. On them a discovery each
  // round finds the range's switches instead: the kernel would hold a poll to
  // every silent host for seconds while it looks for its address, and a few
  // hundred of those fill the socket's buffer so that no poll leaves.
  bool byUnicast = true;
};
// "A.B.C.D" or "A.B.C.D/P" (P from 16 to 32; the network and broadcast addresses
// of a range of /30 or larger are left out). nullopt for anything else.
std::optional<AddressRange> ParseAddressRange(const std::string& text);

enum class SwitchState { Unknown, Up, Down };
const char* StateName(SwitchState s);  // "unknown", "up", "down"

struct WatchedSwitch {
  uint32_t ip = 0;
  // Texts as the switch (or the Monitor List file) gave them: outside input.
  std::string mac, name, product, location, ipMode, version;
  bool listed = false;  // from the Monitor List file or a single --target
  bool found = false;   // answered a discovery or as a host of a range
  SwitchState state = SwitchState::Unknown;
  bool answered = false;  // in the current round
  int pollsThisRound = 0;
  PollClock::time_point lastPoll{};
  std::optional<double> lastAnswerUnixSeconds;
  std::optional<double> roundTripSeconds;
  uint64_t stateChanges = 0;  // between up and down
  // The texts above as label values, escaped once when they change:
  // mac="..",ip="..",name=".." and product="..",location="..",ip_mode="..",protocol_version="..".
  std::string labels, infoLabels;
};

struct PollerSnapshot {
  std::vector<WatchedSwitch> switches;  // by address
  double lastRoundSeconds = 0;          // quorix_poll_duration_seconds
  uint64_t rounds = 0;                  // rounds judged
  std::chrono::milliseconds period{};
};

class Poller {
 public:
  // period: one round of polls each; within a round an unanswered switch is
  // polled again after a third and two thirds of resendWindow, and is down when
  // the window ends without its answer (at most half the period). A switch that
  // stops answering is so down within a period and a window.
  Poller(std::chrono::milliseconds period, std::chrono::milliseconds resendWindow);

  // The switches of the Monitor List file and the single targets. Switches that
  // stay keep their state; those no longer listed go unless a discovery or a range
  // found them.
  struct Listed {
    uint32_t ip = 0;
    std::string mac, name;
  };
  void SetListed(const std::vector<Listed>& listed);
  void SetRanges(std::vector<AddressRange> ranges);
  // Whether an answer from an address nobody listed makes a new switch.
  void AcceptFound(bool accept) { acceptFound_ = accept; }

  // The addresses to poll now; judges the round whose window is over. A round late by
  // more than a period (the process was stopped) starts from now.
  std::vector<uint32_t> Due(PollClock::time_point now);
  PollClock::time_point NextDue() const;
  // A poll Due() gave has left for ip now: its round trip counts from here.
  void NoteSent(uint32_t ip, PollClock::time_point now);

  // A switch's answer (a reply read whole, result 0) from address ip.
  void OnAnswer(uint32_t ip, const DeviceRecord& record, PollClock::time_point now, double unixNow);

  // The switches that went down or came back up since the last call, for the
  // log (a switch's first state counts when it is down).
  struct Change {
    uint32_t ip = 0;
    std::string mac, name;
    SwitchState state = SwitchState::Unknown;
  };
  std::vector<Change> TakeChanges() { return std::exchange(changes_, {}); }

  // Rounds started so far: a caller that sends something once a round watches it.
  uint64_t RoundsStarted() const { return roundsStarted_; }

  PollerSnapshot Snapshot() const;
  size_t Count() const { return switches_.size(); }

 private:
  // The switches polled this round that have not answered are down.
  void Judge();
  bool InRange(uint32_t ip) const;

  std::chrono::milliseconds period_, resendWindow_;
  std::map<uint32_t, WatchedSwitch> switches_;
  std::vector<AddressRange> ranges_;
  bool acceptFound_ = false;
  bool started_ = false;
  PollClock::time_point roundStart_{}, rangesPolled_{};
  int step_ = 0;  // the next step of the round: 1 and 2 the resends, 3 the judgement
  PollClock::time_point lastAnswerThisRound_{};
  double lastRoundSeconds_ = 0;
  uint64_t rounds_ = 0;
  uint64_t roundsStarted_ = 0;
  std::vector<Change> changes_;
};

}  // namespace quorix::cli
