// HTTP basic authentication against bcrypt hashes, checked by libcrypt
// (libxcrypt, which reads $2a$, $2b$ and $2y$): the scheme and hashes
// Prometheus exporters use, so an admin's existing hashes and tools serve.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "cli/http_server.h"

namespace quorix::cli {

struct BasicCredentials {
  std::string user, password;
};

// The user and password of an Authorization header of the Basic scheme, or
// nothing when it is some other scheme or malformed.
std::optional<BasicCredentials> ParseBasicAuthorization(std::string_view header);

// Whether password hashes to hash, compared in constant time.
bool BcryptMatches(const std::string& password, const std::string& hash);

// The users allowed, changed while the HTTP thread checks requests.
class BasicAuth {
 public:
  using Clock = std::chrono::steady_clock;
  // bcrypt checks at most, in a second and at once: each holds the HTTP thread
  // for tens of milliseconds, so wrong passwords sent without pause would
  // otherwise hold up every scrape.
  static constexpr double kChecksPerSecond = 5;

  enum class Verdict { Pass, Refuse, Busy };  // Busy: try again in a second

  // No users: every request passes, as without a web configuration.
  void SetUsers(std::map<std::string, std::string> users);
  // Whether a request with this Authorization header (empty: none) may pass.
  Verdict Check(std::string_view authorization, Clock::time_point now);
  bool Allows(std::string_view authorization) {
    return Check(authorization, Clock::now()) == Verdict::Pass;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> users_;
  double checks_ = kChecksPerSecond;  // allowed now, refilled with time
  Clock::time_point filled_{};
  // Each user's last header that passed: a scraper sends the same one every
  // time, and bcrypt costs tens of milliseconds by design.
  std::map<std::string, std::string> passed_;
};

// The answer to a request without the right credentials; to one that came while
// too many were being checked (429, Retry-After: 1).
HttpAnswer Unauthorized();
HttpAnswer TooManyChecks();

}  // namespace quorix::cli
