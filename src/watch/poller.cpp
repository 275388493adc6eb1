/*
 * Keeps switches in a map by address and works out, from poll rounds, replies and the caller's
 * clock, which are up. Due() starts a round, gives the resends and has it judged; in between,
 * OnReply() marks the answers that Judge() reads. Addresses enter through SetListed() or OnReply()
 * and leave through Forget() or a new list. byMac_ follows them, to flag shared MACs and keep
 * series names apart; it holds addresses that must be in switches_, so an entry leaves the index
 * before the map. Changes, conflicts and forgotten entries queue until the caller takes them.
 */
#include "watch/poller.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>

#include "devices/row_display.h"
#include "protocol/bytes.h"
#include "protocol/switch_answer.h"
#include "protocol/text_codec.h"

namespace quorix {

std::optional<AddressRange> ParseAddressRange(const std::string& text) {
  const size_t slash = text.find('/');
  uint32_t ip = 0;
  if (!ParseDotted(text.substr(0, slash), ip)) return std::nullopt;
  if (slash == std::string::npos) return AddressRange{ip, ip};
  const std::string digits = text.substr(slash + 1);
  if (digits.empty() || digits.size() > 2 || digits.find_first_not_of("0123456789") != digits.npos)
    return std::nullopt;
  const int prefix = std::atoi(digits.c_str());
  if (prefix < 16 || prefix > 32) return std::nullopt;
  // Shifting a 32-bit value by 32 is undefined, so /32 gets its mask apart.
  const uint32_t mask = prefix == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix);
  const uint32_t network = ip & mask, broadcast = network | ~mask;
  if (prefix <= 30) return AddressRange{network + 1, broadcast - 1};
  return AddressRange{network, broadcast};
}

const char* StateName(SwitchState s) {
  switch (s) {
    case SwitchState::Up:
      return "up";
    case SwitchState::Down:
      return "down";
    default:
      return "unknown";
  }
}

namespace {

std::string MacKey(std::string_view mac) {
  std::string key(mac);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace

// A period of 0 would start a round at every step and judge none.
Poller::Poller(std::chrono::milliseconds period, std::chrono::milliseconds window)
    : period_(std::max(period, std::chrono::milliseconds(1))),
      window_(std::clamp(window, std::chrono::milliseconds(1), period_)) {}

void Poller::SetListed(const std::vector<Listed>& listed) {
  for (auto& [ip, s] : switches_) s.listed = false;
  for (const Listed& l : listed) {
    WatchedSwitch& s = switches_[l.ip];
    s.ip = l.ip;
    s.listed = true;
    // What the switch said wins over what the file remembers of it.
    if (!s.lastAnswerUnixSeconds && (s.mac != l.mac || s.name != l.name || s.series.empty())) {
      s.name = l.name;
      SetMac(s, l.mac);
      if (onTextsChanged) onTextsChanged(s);
    }
  }
  listed_ = 0;
  for (auto it = switches_.begin(); it != switches_.end();) {
    listed_ += it->second.listed;
    if (it->second.listed || it->second.found) {
      ++it;
    } else {
      Unindex(it->second);
      it = switches_.erase(it);
    }
  }
}

// Moves s to the group of its new MAC. The same MAC in another letter case keeps its place in the
// group. A new series name of s itself is not reported here, since both callers run onTextsChanged
// afterwards.
void Poller::SetMac(WatchedSwitch& s, std::string mac) {
  if (MacKey(s.mac) == MacKey(mac)) {
    s.mac = std::move(mac);
    NameSeries(s);
    return;
  }
  // Unindex finds the old group by s.mac, so it must run before the new MAC is stored.
  Unindex(s);
  s.macConflict = false;
  s.mac = std::move(mac);
  const std::string key = MacKey(s.mac);
  if (!key.empty()) {
    std::vector<uint32_t>& group = byMac_[key];
    // A watched switch goes before the candidates: one reply from anyone must not
    // take its plain name, nor change it twice.
    auto at = group.end();
    if (!Candidate(s))
      at = std::find_if(group.begin(), group.end(),
                        [&](uint32_t ip) { return Candidate(switches_.at(ip)); });
    const bool takesTheFront = at == group.begin() && !group.empty();
    const uint32_t other = group.empty() ? 0 : group.front();
    group.insert(at, s.ip);
    if (group.size() >= 2) {
      s.macConflict = true;
      WatchedSwitch& first = switches_.at(other);
      first.macConflict = true;
      if (conflicts_.size() < kMaxChanges)
        conflicts_.push_back({s.ip, first.ip, s.mac, s.name, Candidate(s)});
      if (takesTheFront && NameSeries(first) && onTextsChanged) onTextsChanged(first);
    }
  }
  NameSeries(s);
}

void Poller::Unindex(const WatchedSwitch& s) {
  auto group = byMac_.find(MacKey(s.mac));
  if (group == byMac_.end()) return;
  const bool wasFirst = !group->second.empty() && group->second.front() == s.ip;
  std::erase(group->second, s.ip);
  if (group->second.size() == 1) switches_.at(group->second.front()).macConflict = false;
  if (wasFirst && !group->second.empty()) {
    // The next to have had the MAC takes its plain name.
    WatchedSwitch& next = switches_.at(group->second.front());
    if (NameSeries(next) && onTextsChanged) onTextsChanged(next);
  }
  if (group->second.empty()) byMac_.erase(group);
}

bool Poller::NameSeries(WatchedSwitch& s) {
  const std::string key = MacKey(s.mac);
  const bool isMac = key.size() == 12 && std::all_of(key.begin(), key.end(), [](char c) {
                       return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                     });
  std::string name = DottedText(s.ip);
  if (isMac) {
    auto group = byMac_.find(key);
    const bool first =
        group == byMac_.end() || group->second.empty() || group->second.front() == s.ip;
    name = first ? key : key + "@" + name;
  }
  if (name == s.series) return false;
  s.series = std::move(name);
  return true;
}

// The record is copied and the index updated while the entry still exists, as s refers into it.
// Both callers pass unlisted entries, which keeps listed_ right.
Poller::Entry Poller::Forget(Entry it) {
  const WatchedSwitch& s = it->second;
  ++forgottenTotal_;
  if (forgotten_.size() < kMaxChanges) forgotten_.push_back({s.ip, s.mac, s.name, Candidate(s)});
  Unindex(s);
  return switches_.erase(it);
}

// A candidate found by discovery 4 stays when 4 closes (4 < 4 is false) and goes when 5 closes
// unless it answered 5. A second call for the same discovery does nothing.
void Poller::CloseDiscovery() {
  if (discoveriesClosed_ == discoveries_) return;
  discoveriesClosed_ = discoveries_;
  for (auto it = switches_.begin(); it != switches_.end();) {
    const bool silent = Candidate(it->second) && it->second.discovery < discoveries_;
    it = silent ? Forget(it) : std::next(it);
  }
}

void Poller::SetRanges(std::vector<AddressRange> ranges) {
  ranges_ = std::move(ranges);
}

bool Poller::InRange(uint32_t ip) const {
  return std::any_of(ranges_.begin(), ranges_.end(), [&](const AddressRange& r) {
    return r.byUnicast && ip >= r.first && ip <= r.last;
  });
}

bool Poller::InOnLinkRange(uint32_t ip) const {
  return std::any_of(ranges_.begin(), ranges_.end(), [&](const AddressRange& r) {
    return !r.byUnicast && ip >= r.first && ip <= r.last;
  });
}

bool Poller::DiscoveryOut(PollClock::time_point now) const {
  return discoverySent_ && now >= *discoverySent_ && now - *discoverySent_ <= window_;
}

// The first judgement, from Unknown, is queued as a change but not counted in stateChanges. Past
// kMaxChanges the record is dropped while the state still moves.
void Poller::SetState(WatchedSwitch& s, SwitchState state) {
  if (s.state == state) return;
  if (s.state != SwitchState::Unknown) ++s.stateChanges;
  if (changes_.size() < kMaxChanges) changes_.push_back({s.ip, s.mac, s.name, s.state, state});
  s.state = state;
}

void Poller::Judge(PollClock::time_point now) {
  if (mayJudge && !mayJudge(roundStart_)) return;
  for (auto it = switches_.begin(); it != switches_.end();) {
    WatchedSwitch& s = it->second;
    if (s.pollsThisRound > 0) s.history.Record(now, s.answered, period_);
    if (s.answered || s.pollsThisRound == 0) {
      ++it;
      continue;
    }
    SetState(s, SwitchState::Down);
    ++s.silentRounds;
    // Both limits must be met: at a 10-second period three silent rounds pass in half a minute,
    // but the switch is kept until ten minutes after its last reply.
    const bool gone =
        !s.listed && s.silentRounds >= kForgetRounds && now - s.lastHeard >= kForgetAfter;
    it = gone ? Forget(it) : std::next(it);
  }
  lastRoundSeconds_ =
      lastAnswerThisRound_ > roundStart_
          ? std::chrono::duration<double>(lastAnswerThisRound_ - roundStart_).count()
          : 0.0;
  ++rounds_;
}

// With a period of 10 s and a window of 3 s, a round started at 100 s polls then, resends at 101
// and 102 and is judged at 103; the next starts at 110.
std::vector<uint32_t> Poller::Due(PollClock::time_point now) {
  std::vector<uint32_t> out;
  if (discoverySent_ && now - *discoverySent_ > window_) CloseDiscovery();
  if (!started_ || now >= roundStart_ + period_) {
    if (started_) {
      const bool late = now - (roundStart_ + period_) >= period_;
      // A window as long as the period ends just as the next round is due, and a slow caller may
      // miss the window's end, so the judgement can still be pending here. It must come before
      // answered and pollsThisRound are reset.
      if (step_ <= 3 && !late) Judge(now);
      // Adding the period rather than taking now keeps rounds from drifting: called at 110.4 s,
      // the round of 100 s is followed by one of 110 s.
      roundStart_ = late ? now : roundStart_ + period_;
    } else {
      roundStart_ = now;
    }
    started_ = true;
    ++roundsStarted_;
    step_ = 1;
    lastAnswerThisRound_ = {};
    for (auto& [ip, s] : switches_) {
      s.answered = false;
      s.pollsThisRound = Candidate(s) ? 0 : 1;
      if (Candidate(s)) continue;
      s.lastPoll = now;
      out.push_back(ip);
    }
    rangesPolled_ = now;
    for (const AddressRange& r : ranges_) {
      if (!r.byUnicast) continue;
      for (uint64_t ip = r.first; ip <= r.last; ++ip) {
        // Watched switches are in out already; candidates were passed over above and get their
        // poll here as hosts of the range.
        auto it = switches_.find(static_cast<uint32_t>(ip));
        if (it == switches_.end() || Candidate(it->second))
          out.push_back(static_cast<uint32_t>(ip));
      }
    }
    return out;
  }
  bool resend = false, judge = false;
  // Missed steps are passed together: called first at 2.5 s into a 3 s window, both resends come
  // due but one poll goes out.
  while (step_ <= 3 && now >= roundStart_ + window_ * step_ / 3) {
    (step_ == 3 ? judge : resend) = true;
    ++step_;
  }
  if (judge) {
    Judge(now);
    return out;  // a resend this late would be judged next round
  }
  if (!resend) return out;
  for (auto& [ip, s] : switches_) {
    if (s.answered || s.unsendable || s.pollsThisRound == 0) continue;
    ++s.pollsThisRound;
    s.lastPoll = now;
    out.push_back(ip);
  }
  return out;
}

// Before the first round the clock's epoch is returned, so that the round is due at once. After
// the judgement step_ is 4, which leaves the next round's start.
PollClock::time_point Poller::NextDue() const {
  if (!started_) return PollClock::time_point{};
  auto next = roundStart_ + period_;
  if (step_ <= 3) next = std::min(next, roundStart_ + window_ * step_ / 3);
  // The discovery's window ends: its silent candidates go.
  if (discoverySent_ && discoveriesClosed_ != discoveries_)
    next = std::min(next, *discoverySent_ + window_ + std::chrono::milliseconds(1));
  return next;
}

void Poller::NoteSent(uint32_t ip, PollClock::time_point now) {
  if (auto it = switches_.find(ip); it != switches_.end()) {
    it->second.lastPoll = now;
    it->second.unsendable = false;
  }
}

bool Poller::NoteUnsendable(uint32_t ip) {
  auto it = switches_.find(ip);
  if (it == switches_.end()) return false;
  WatchedSwitch& s = it->second;
  SetState(s, SwitchState::Down);
  return !std::exchange(s.unsendable, true);
}

void Poller::NoteDiscoverySent(PollClock::time_point now) {
  // Must come before the count goes up: candidates of the previous discovery would otherwise count
  // as silent in one that has only just left.
  CloseDiscovery();
  ++discoveries_;
  discoverySent_ = now;
}

bool Poller::AllAnswered() const {
  return std::all_of(switches_.begin(), switches_.end(), [](const auto& e) {
    return Candidate(e.second) || e.second.answered || e.second.unsendable;
  });
}

size_t Poller::Count() const {
  return static_cast<size_t>(std::count_if(switches_.begin(), switches_.end(),
                                           [](const auto& e) { return !Candidate(e.second); }));
}

// An unknown sender is dropped, stored as a candidate or, as a polled host of a range, taken as a
// switch at once. A known one is counted unless it stays a candidate or is unsendable.
bool Poller::OnReply(const ManagementReply& reply, uint32_t from, PollClock::time_point now,
                     double unixNow) {
  if (!IsSwitchAnswer(reply)) return false;
  const bool discoveryOut = DiscoveryOut(now);
  const bool rangeHost = started_ && InRange(from);
  auto it = switches_.find(from);
  if (it == switches_.end()) {
    const bool discovered = discoveryOut && (acceptFound_ || InOnLinkRange(from));
    if (!rangeHost && !discovered) return false;
    if (switches_.size() - listed_ >= kMaxFound) {
      ++foundRefused_;
      return false;
    }
    it = switches_.emplace(from, WatchedSwitch{.ip = from}).first;
    WatchedSwitch& s = it->second;
    s.found = true;
    s.discovery = discoveries_;
    s.lastHeard = now;
    // A host of a range was polled with the range: its answer is a switch's.
    if (!rangeHost) {
      TakeTexts(s, reply.record);
      return false;
    }
    s.proven = true;
    // Makes the entry look polled with its range, so that Answered() measures a round trip and
    // Judge() records the round.
    s.pollsThisRound = 1;
    s.lastPoll = rangesPolled_;
  }
  WatchedSwitch& s = it->second;
  s.lastHeard = now;
  if (Candidate(s)) {
    // Only a later discovery's answer, or the range's poll's, makes it a switch.
    if (!rangeHost && (!discoveryOut || s.discovery >= discoveries_)) return false;
    s.proven = true;
  }
  // Set after the test above, which needs the previous value: a candidate found by discovery 4
  // that answers 4 again stays one, and an answer during 5 proves it.
  if (discoveryOut) s.discovery = discoveries_;
  // No poll reaches it: an answer to something else (a discovery by broadcast)
  // tells nothing of whether it would answer ours.
  if (s.unsendable) return false;
  Answered(s, reply.record, now, unixNow);
  return true;
}

void Poller::Answered(WatchedSwitch& s, const DeviceRecord& record, PollClock::time_point now,
                      double unixNow) {
  if (!s.listed) s.found = true;
  // Must be tested before answered is set: the first answer of a round gives the round trip,
  // counted from the latest poll, and later replies leave it alone.
  if (!s.answered && s.pollsThisRound > 0) {
    s.roundTripSeconds = std::chrono::duration<double>(now - s.lastPoll).count();
    lastAnswerThisRound_ = now;
  }
  // Keeps a found switch that was also listed from falling back to a candidate when the list drops
  // it.
  if (s.pollsThisRound > 0) s.proven = true;
  s.answered = true;
  s.silentRounds = 0;
  s.lastAnswerUnixSeconds = unixNow;
  TakeTexts(s, record);
  SetState(s, SwitchState::Up);
}

void Poller::TakeTexts(WatchedSwitch& s, const DeviceRecord& record) {
  std::string product = FormatProductName(FieldText(record.productName));
  std::string ipMode = IpModeText(record.ipMode);
  std::string version =
      VersionText(record.versionMajor, record.versionMinor, record.versionRevision);
  if (s.series.empty() || s.mac != FieldText(record.macText) ||
      s.name != FieldText(record.systemName) || s.product != product ||
      s.location != FieldText(record.location) || s.ipMode != ipMode || s.version != version) {
    // The name is stored before SetMac, which copies it into a conflict record; onTextsChanged
    // comes last so that it sees the new series.
    s.name = std::string(FieldText(record.systemName));
    s.product = std::move(product);
    s.location = std::string(FieldText(record.location));
    s.ipMode = std::move(ipMode);
    s.version = std::move(version);
    SetMac(s, std::string(FieldText(record.macText)));
    if (onTextsChanged) onTextsChanged(s);
  }
}

PollerSnapshot Poller::Snapshot() const {
  PollerSnapshot out;
  out.switches.reserve(switches_.size());
  for (const auto& [ip, s] : switches_) {
    if (Candidate(s))
      ++out.candidates;
    else
      out.switches.push_back(s);
  }
  out.forgotten = forgottenTotal_;
  out.foundRefused = foundRefused_;
  out.lastRoundSeconds = lastRoundSeconds_;
  out.rounds = rounds_;
  out.period = period_;
  return out;
}

void Poller::TakeSamples(PollerSamples& out) const {
  out.switches.clear();
  out.candidates = 0;
  for (const auto& [ip, s] : switches_) {
    if (Candidate(s)) {
      ++out.candidates;
      continue;
    }
    out.switches.push_back({ip, s.state, s.macConflict, s.stateChanges, s.lastAnswerUnixSeconds,
                            s.roundTripSeconds, s.labels});
  }
  out.forgotten = forgottenTotal_;
  out.foundRefused = foundRefused_;
  out.lastRoundSeconds = lastRoundSeconds_;
  out.rounds = rounds_;
  out.period = period_;
}

}  // namespace quorix
