// The watched switches of the command line's monitoring faces (poll --once,
// poll --watch, serve): the rounds of polls, what counts as a switch's answer,
// each switch's judged state and its changes. Plain data and no I/O: the face
// sends what Due() returns and hands in what it receives, with the time of each
// step, so a test drives it with a clock of its own.
//
// A round: every switch is polled, then polled again after a third and two thirds
// of the round's window while it has not answered; when the window ends, a switch
// polled this round that has not answered is down. Only a reply from the polled
// address that the answer rule (protocol/switch_answer.h) takes counts: a reply
// from elsewhere that names a watched switch's MAC is no answer of it, and the
// two are flagged.
//
// A switch found by a discovery (not listed) is at first a candidate: one reply,
// which anyone can forge from any address. It is neither polled nor shown until
// it answers a later discovery too; one that does not is forgotten when that
// discovery's window ends. So a burst of forged replies sends no poll (none to
// wait on the kernel's address lookups, in front of the real switches' polls)
// and leaves nothing behind. A found switch watched so is forgotten once it has
// been down kForgetRounds rounds and nothing was heard from it for kForgetAfter.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "protocol/reply_record.h"
#include "watch/switch_history.h"

namespace quorix {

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
  bool listed = false;  // from the Monitor List file or a single target
  bool found = false;   // answered a discovery or as a host of a range
  // Answered a poll, or a discovery after the one that found it: a found switch
  // that has not is a candidate.
  bool proven = false;
  bool macConflict = false;  // another switch, watched or a candidate, gives its MAC
  SwitchState state = SwitchState::Unknown;
  bool answered = false;    // in the current round
  bool unsendable = false;  // the last poll could not be sent: down until one can
  int pollsThisRound = 0;
  PollClock::time_point lastPoll{};
  std::optional<double> lastAnswerUnixSeconds;
  std::optional<double> roundTripSeconds;
  uint64_t stateChanges = 0;          // between up and down
  int silentRounds = 0;               // judged down in a row
  uint64_t discovery = 0;             // the last discovery of this face it answered (from 1)
  PollClock::time_point lastHeard{};  // its last reply of any kind
  // What names its series, kept across renames and moves: its MAC (12 digits,
  // lower case), MAC@A.B.C.D while another switch had that MAC first, or its
  // address while no MAC of that form is known. Never two alike.
  std::string series;
  // The face's own form of the texts above, made by its onTextsChanged when they
  // change (serve: the metrics' label set, escaped once). Shared, so that a
  // scrape takes it without copying a string.
  std::shared_ptr<const std::string> labels;
  SwitchHistory history;  // its judged rounds over the last day
};

// What a scrape needs of a watched switch: its values and the face's forms of
// its texts, no string copied.
struct SwitchSample {
  uint32_t ip = 0;
  SwitchState state = SwitchState::Unknown;
  bool macConflict = false;
  uint64_t stateChanges = 0;
  std::optional<double> lastAnswerUnixSeconds, roundTripSeconds;
  std::shared_ptr<const std::string> labels;
};
struct PollerSamples {
  std::vector<SwitchSample> switches;  // by address; no candidates
  size_t candidates = 0;
  uint64_t forgotten = 0, foundRefused = 0, rounds = 0;
  double lastRoundSeconds = 0;
  std::chrono::milliseconds period{};
};

struct PollerSnapshot {
  std::vector<WatchedSwitch> switches;  // by address; no candidates
  double lastRoundSeconds = 0;          // from a round's start to its last answer
  uint64_t rounds = 0;                  // rounds judged
  std::chrono::milliseconds period{};
  size_t candidates = 0;
  uint64_t forgotten = 0;     // found switches and candidates, since the start
  uint64_t foundRefused = 0;  // answers that found the found switches full
  // Set by a face that watches a Monitor List file: false while it keeps the
  // switches of a file that can no longer be used.
  bool monitorFileOk = true;
};

class Poller {
 public:
  // One round every period; window: the round's three polls and its judgement,
  // at most the period (a switch that stops answering is so down within a period
  // and a window).
  Poller(std::chrono::milliseconds period, std::chrono::milliseconds window);

  // The switches of the Monitor List file and the single targets. Switches that
  // stay keep their state; those no longer listed go unless a discovery or a range
  // found them.
  struct Listed {
    uint32_t ip = 0;
    std::string mac, name;
  };
  void SetListed(const std::vector<Listed>& listed);
  void SetRanges(std::vector<AddressRange> ranges);
  // Whether a switch that answers this face's discovery becomes a watched one.
  void AcceptFound(bool accept) { acceptFound_ = accept; }

  // At most this many found switches and candidates at once (the listed ones
  // aside): an answer from one more is dropped and counted. Room for a big site
  // on one network (8,192 switches and more) with the memory still bounded.
  static constexpr size_t kMaxFound = 16384;
  static constexpr int kForgetRounds = 3;
  static constexpr std::chrono::minutes kForgetAfter{10};

  // Whether the round that started then may be judged: a client's owner answered
  // throughout it. One that may not is left unjudged; no switch goes down for it.
  std::function<bool(PollClock::time_point roundStart)> mayJudge;
  // Called with a switch whose texts changed, to make the face's own forms.
  std::function<void(WatchedSwitch&)> onTextsChanged;

  // The addresses to poll now; judges the round whose window is over. A round late
  // by more than a period (the process was stopped) starts from now, and the round
  // it cuts short is not judged: its answers may wait unread.
  std::vector<uint32_t> Due(PollClock::time_point now);
  PollClock::time_point NextDue() const;
  // A poll Due() gave has left for ip now: its round trip counts from here.
  void NoteSent(uint32_t ip, PollClock::time_point now);
  // A poll Due() gave cannot be sent to ip (no route, a broadcast address): the
  // switch is down at once, and its answers to anything else do not bring it up
  // until a poll can be sent again. True the first time, so that the face says
  // it once.
  bool NoteUnsendable(uint32_t ip);
  // This face's discovery left now: for a window, answers from switches it does
  // not watch are found ones (with AcceptFound, or in a range on the PC's network).
  // Ends the window of the one before.
  void NoteDiscoverySent(PollClock::time_point now);

  // A reply read whole from address from. True when it counts as a watched
  // switch's answer.
  bool OnReply(const ManagementReply& reply, uint32_t from, PollClock::time_point now,
               double unixNow);

  // Every change of a switch's state since the last call (its first included);
  // at most kMaxChanges are kept between two calls.
  struct Change {
    uint32_t ip = 0;
    std::string mac, name;
    SwitchState from = SwitchState::Unknown, state = SwitchState::Unknown;
  };
  static constexpr size_t kMaxChanges = 4096;
  std::vector<Change> TakeChanges() { return std::exchange(changes_, {}); }

  // Found switches and candidates forgotten since the last call (at most
  // kMaxChanges kept; ForgottenTotal counts them all).
  struct Forgotten {
    uint32_t ip = 0;
    std::string mac, name;
    bool candidate = false;
  };
  std::vector<Forgotten> TakeForgotten() { return std::exchange(forgotten_, {}); }
  uint64_t ForgottenTotal() const { return forgottenTotal_; }
  uint64_t FoundRefused() const { return foundRefused_; }
  // Switches that came to give the MAC another one gives, since the last call.
  struct MacConflict {
    uint32_t ip = 0, other = 0;
    std::string mac, name;
    bool candidate = false;  // ip is a candidate
  };
  std::vector<MacConflict> TakeMacConflicts() { return std::exchange(conflicts_, {}); }

  // Rounds started so far: a caller that sends something once a round watches it.
  uint64_t RoundsStarted() const { return roundsStarted_; }
  uint64_t RoundsJudged() const { return rounds_; }
  // Every watched switch answered in the current round.
  bool AllAnswered() const;

  PollerSnapshot Snapshot() const;
  // Into out, whose capacity is kept from one scrape to the next.
  void TakeSamples(PollerSamples& out) const;
  // Candidates too.
  const std::map<uint32_t, WatchedSwitch>& Switches() const { return switches_; }
  // Watched switches: no candidates.
  size_t Count() const;

 private:
  using Entry = std::map<uint32_t, WatchedSwitch>::iterator;
  static bool Candidate(const WatchedSwitch& s) { return !s.listed && !s.proven; }
  void Judge(PollClock::time_point now);
  void CloseDiscovery();
  Entry Forget(Entry it);
  void SetMac(WatchedSwitch& s, std::string mac);
  void Unindex(const WatchedSwitch& s);
  bool NameSeries(WatchedSwitch& s);  // true when its name changed
  void SetState(WatchedSwitch& s, SwitchState state);
  bool InRange(uint32_t ip) const;
  bool InOnLinkRange(uint32_t ip) const;
  bool DiscoveryOut(PollClock::time_point now) const;
  void Answered(WatchedSwitch& s, const DeviceRecord& record, PollClock::time_point now,
                double unixNow);
  void TakeTexts(WatchedSwitch& s, const DeviceRecord& record);

  std::chrono::milliseconds period_, window_;
  std::map<uint32_t, WatchedSwitch> switches_;
  std::vector<AddressRange> ranges_;
  bool acceptFound_ = false;
  bool started_ = false;
  PollClock::time_point roundStart_{}, rangesPolled_{};
  std::optional<PollClock::time_point> discoverySent_;
  uint64_t discoveries_ = 0, discoveriesClosed_ = 0;
  size_t listed_ = 0;  // entries listed; the others are found ones and candidates
  // The addresses of each MAC given (lower case), to flag two switches with one.
  std::map<std::string, std::vector<uint32_t>> byMac_;
  std::vector<Forgotten> forgotten_;
  std::vector<MacConflict> conflicts_;
  uint64_t forgottenTotal_ = 0, foundRefused_ = 0;
  int step_ = 0;  // the next step of the round: 1 and 2 the resends, 3 the judgement
  PollClock::time_point lastAnswerThisRound_{};
  double lastRoundSeconds_ = 0;
  uint64_t rounds_ = 0;
  uint64_t roundsStarted_ = 0;
  std::vector<Change> changes_;
};

}  // namespace quorix
