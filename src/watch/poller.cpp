#include "watch/poller.h"

#include <algorithm>
#include <cstdlib>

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

Poller::Poller(std::chrono::milliseconds period, std::chrono::milliseconds window)
    : period_(period), window_(std::min(window, period)) {}

void Poller::SetListed(const std::vector<Listed>& listed) {
  for (auto& [ip, s] : switches_) s.listed = false;
  for (const Listed& l : listed) {
    WatchedSwitch& s = switches_[l.ip];
    s.ip = l.ip;
    s.listed = true;
    // What the switch said wins over what the file remembers of it.
    if (!s.lastAnswerUnixSeconds && (s.mac != l.mac || s.name != l.name || s.labels.empty())) {
      s.mac = l.mac;
      s.name = l.name;
      if (onTextsChanged) onTextsChanged(s);
    }
  }
  std::erase_if(switches_, [](const auto& e) { return !e.second.listed && !e.second.found; });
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

void Poller::SetState(WatchedSwitch& s, SwitchState state) {
  if (s.state == state) return;
  if (s.state != SwitchState::Unknown) ++s.stateChanges;
  if (changes_.size() < kMaxChanges) changes_.push_back({s.ip, s.mac, s.name, s.state, state});
  s.state = state;
}

void Poller::Judge() {
  if (mayJudge && !mayJudge(roundStart_)) return;
  for (auto& [ip, s] : switches_) {
    if (s.answered || s.pollsThisRound == 0) continue;
    SetState(s, SwitchState::Down);
  }
  lastRoundSeconds_ =
      lastAnswerThisRound_ > roundStart_
          ? std::chrono::duration<double>(lastAnswerThisRound_ - roundStart_).count()
          : 0.0;
  ++rounds_;
}

std::vector<uint32_t> Poller::Due(PollClock::time_point now) {
  std::vector<uint32_t> out;
  if (!started_ || now >= roundStart_ + period_) {
    if (started_) {
      const bool late = now - (roundStart_ + period_) >= period_;
      if (step_ <= 3 && !late) Judge();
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
      s.pollsThisRound = 1;
      s.lastPoll = now;
      out.push_back(ip);
    }
    rangesPolled_ = now;
    for (const AddressRange& r : ranges_) {
      if (!r.byUnicast) continue;
      for (uint64_t ip = r.first; ip <= r.last; ++ip) {
        if (!switches_.contains(static_cast<uint32_t>(ip)))
          out.push_back(static_cast<uint32_t>(ip));
      }
    }
    return out;
  }
  bool resend = false, judge = false;
  while (step_ <= 3 && now >= roundStart_ + window_ * step_ / 3) {
    (step_ == 3 ? judge : resend) = true;
    ++step_;
  }
  if (judge) {
    Judge();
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

PollClock::time_point Poller::NextDue() const {
  if (!started_) return PollClock::time_point{};
  const auto roundEnd = roundStart_ + period_;
  if (step_ > 3) return roundEnd;
  const auto step = roundStart_ + window_ * step_ / 3;
  return step < roundEnd ? step : roundEnd;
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
  discoverySent_ = now;
}

bool Poller::AllAnswered() const {
  return std::all_of(switches_.begin(), switches_.end(),
                     [](const auto& e) { return e.second.answered || e.second.unsendable; });
}

bool Poller::OnReply(const ManagementReply& reply, uint32_t from, PollClock::time_point now,
                     double unixNow) {
  if (!IsSwitchAnswer(reply)) return false;
  auto it = switches_.find(from);
  if (it == switches_.end()) {
    const bool rangeHost = started_ && InRange(from);
    const bool discovered = DiscoveryOut(now) && (acceptFound_ || InOnLinkRange(from));
    if (!rangeHost && !discovered) return false;
    it = switches_.emplace(from, WatchedSwitch{.ip = from}).first;
    // A host of a range was polled with the range.
    if (rangeHost) {
      it->second.pollsThisRound = 1;
      it->second.lastPoll = rangesPolled_;
    }
  }
  // No poll reaches it: an answer to something else (a discovery by broadcast)
  // tells nothing of whether it would answer ours.
  if (it->second.unsendable) return false;
  Answered(it->second, reply.record, now, unixNow);
  return true;
}

void Poller::Answered(WatchedSwitch& s, const DeviceRecord& record, PollClock::time_point now,
                      double unixNow) {
  if (!s.listed) s.found = true;
  if (!s.answered && s.pollsThisRound > 0) {
    s.roundTripSeconds = std::chrono::duration<double>(now - s.lastPoll).count();
    lastAnswerThisRound_ = now;
  }
  s.answered = true;
  s.lastAnswerUnixSeconds = unixNow;
  std::string product = FormatProductName(FieldText(record.productName));
  std::string ipMode = IpModeText(record.ipMode);
  std::string version =
      VersionText(record.versionMajor, record.versionMinor, record.versionRevision);
  if (s.labels.empty() || s.mac != FieldText(record.macText) ||
      s.name != FieldText(record.systemName) || s.product != product ||
      s.location != FieldText(record.location) || s.ipMode != ipMode || s.version != version) {
    s.mac = std::string(FieldText(record.macText));
    s.name = std::string(FieldText(record.systemName));
    s.product = std::move(product);
    s.location = std::string(FieldText(record.location));
    s.ipMode = std::move(ipMode);
    s.version = std::move(version);
    if (onTextsChanged) onTextsChanged(s);
  }
  SetState(s, SwitchState::Up);
}

PollerSnapshot Poller::Snapshot() const {
  PollerSnapshot out;
  out.switches.reserve(switches_.size());
  for (const auto& [ip, s] : switches_) out.switches.push_back(s);
  out.lastRoundSeconds = lastRoundSeconds_;
  out.rounds = rounds_;
  out.period = period_;
  return out;
}

}  // namespace quorix
