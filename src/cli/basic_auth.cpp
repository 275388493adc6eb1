#include "cli/basic_auth.h"

#include <crypt.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <span>

#include "protocol/bytes.h"

namespace quorix::cli {

namespace {

int Base64Digit(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard base64, padded or not; nothing on any other character.
std::optional<std::string> Base64Decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  ByteReader in({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  while (in.remaining() > 0) {
    const int digit = Base64Digit(in.u8());
    if (digit < 0) return std::nullopt;
    bits = bits << 6 | static_cast<uint32_t>(digit);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>(bits >> count & 0xFF);
    }
  }
  if (count >= 6) return std::nullopt;  // a lone digit carries no byte
  return out;
}

bool EqualInConstantTime(std::string_view a, std::string_view b) {
  volatile unsigned char differ = a.size() == b.size() ? 0 : 1;
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) differ = differ | (a[i] ^ b[i]);
  return differ == 0;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

std::optional<BasicCredentials> ParseBasicAuthorization(std::string_view header) {
  if (!StartsWithNoCase(header, "basic ")) return std::nullopt;
  header.remove_prefix(6);
  while (!header.empty() && header.front() == ' ') header.remove_prefix(1);
  while (!header.empty() && header.back() == ' ') header.remove_suffix(1);
  std::optional<std::string> decoded = Base64Decode(header);
  if (!decoded) return std::nullopt;
  const size_t colon = decoded->find(':');
  if (colon == std::string::npos) return std::nullopt;
  return BasicCredentials{decoded->substr(0, colon), decoded->substr(colon + 1)};
}

bool BcryptMatches(const std::string& password, const std::string& hash) {
  // crypt reads a C string: a password with a NUL would be checked cut short.
  if (password.find('\0') != std::string::npos) return false;
  auto data = std::make_unique<crypt_data>();  // some 32 KiB: not on the stack
  const char* out = crypt_rn(password.c_str(), hash.c_str(), data.get(), sizeof *data);
  // A failure gives a null pointer or a string starting with '*'.
  return out != nullptr && out[0] != '*' && EqualInConstantTime(out, hash);
}

void BasicAuth::SetUsers(std::map<std::string, std::string> users) {
  std::lock_guard lock(mutex_);
  users_ = std::move(users);
  // A reload that leaves a user's hash as it was (a renewed certificate, another
  // user changed) leaves its scraper unchecked.
  std::erase_if(passed_, [&](const auto& entry) {
    const auto user = users_.find(entry.first);
    return user == users_.end() || user->second != entry.second.hash;
  });
}

void BasicAuth::Bucket::Refill(double rate, Clock::time_point now) {
  if (now <= filled) return;
  checks = std::min(rate, checks + std::chrono::duration<double>(now - filled).count() * rate);
  filled = now;
}

BasicAuth::Bucket& BasicAuth::Of(const std::string& client, Clock::time_point now) {
  auto found = addresses_.find(client);
  if (found == addresses_.end()) {
    if (addresses_.size() >= kAddresses)
      addresses_.erase(std::min_element(
          addresses_.begin(), addresses_.end(),
          [](const auto& a, const auto& b) { return a.second.used < b.second.used; }));
    found = addresses_.emplace(client, Bucket{kChecksPerAddress, now}).first;
  }
  found->second.used = ++asks_;
  return found->second;
}

BasicAuth::Verdict BasicAuth::Check(std::string_view authorization, const std::string& client,
                                    Clock::time_point now) {
  std::string hash;
  bool known = false;
  std::optional<BasicCredentials> given = ParseBasicAuthorization(authorization);
  {
    std::lock_guard lock(mutex_);
    if (users_.empty()) return Verdict::Pass;
    if (!given) return Verdict::Refuse;
    const auto user = users_.find(given->user);
    known = user != users_.end();
    // An unknown user costs a hash too, so that the time does not tell names.
    hash = known ? user->second : users_.begin()->second;
    const auto passed = passed_.find(given->user);
    if (known && passed != passed_.end() &&
        EqualInConstantTime(passed->second.authorization, authorization))
      return Verdict::Pass;
    Bucket& own = Of(client, now);
    own.Refill(kChecksPerAddress, now);
    all_.Refill(kChecksPerSecond, now);
    allTime_.Refill(kCheckSecondsPerSecond, now);
    // The address's own share first: one that is out of it takes nothing from all.
    if (own.checks < 1 || all_.checks < 1 || allTime_.checks <= 0) return Verdict::Busy;
    own.checks -= 1;
    all_.checks -= 1;
  }
  // Out of the lock: new users may be set meanwhile, and this check is of the old.
  const auto started = std::chrono::steady_clock::now();
  const bool match = BcryptMatches(given->password, hash) && known;
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  {
    std::lock_guard lock(mutex_);
    allTime_.checks -= took;  // may go below 0: then it waits until refilled
  }
  if (match) {
    std::lock_guard lock(mutex_);
    const auto user = users_.find(given->user);
    if (user != users_.end() && user->second == hash)
      passed_[given->user] = {std::string(authorization), hash};
  }
  return match ? Verdict::Pass : Verdict::Refuse;
}

HttpAnswer Unauthorized() {
  HttpAnswer answer;
  answer.status = 401;
  answer.body = "unauthorized\n";
  answer.wwwAuthenticate = "Basic realm=\"quorix\"";
  return answer;
}

HttpAnswer TooManyChecks() {
  HttpAnswer answer;
  answer.status = 429;
  answer.body = "too many password checks: try again in a second\n";
  answer.retryAfter = "1";
  return answer;
}

}  // namespace quorix::cli
