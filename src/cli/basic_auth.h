// HTTP basic authentication against bcrypt hashes, checked by libcrypt
// (libxcrypt, which reads $2a$, $2b$ and $2y$): the scheme and hashes
// Prometheus exporters use, so an admin's existing hashes and tools serve.
#pragma once

#include <chrono>
#include <cstdint>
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
  // bcrypt checks at most, in a second and at once, for one client address and
  // for all: each holds the HTTP thread for tens of milliseconds, so wrong
  // passwords sent without pause would otherwise hold up every scrape. An
  // address that keeps failing drains its own share only.
  static constexpr double kChecksPerAddress = 5;
  static constexpr double kChecksPerSecond = 10;
  // And the time they take together, measured: a hash of a higher cost (each
  // step doubles it) or addresses without end must not take the thread either.
  static constexpr double kCheckSecondsPerSecond = 0.25;
  // Addresses whose share is kept; a new one beyond takes the place of the one
  // seen least lately.
  static constexpr size_t kAddresses = 1024;

  enum class Verdict { Pass, Refuse, Busy };  // Busy: try again in a second

  // No users: every request passes, as without a web configuration. A header
  // that passed stays passed while its user's hash is the same.
  void SetUsers(std::map<std::string, std::string> users);
  // Whether a request from client (its address) with this Authorization header
  // (empty: none) may pass.
  Verdict Check(std::string_view authorization, const std::string& client, Clock::time_point now);

 private:
  struct Bucket {
    double checks;  // allowed now, refilled with time
    Clock::time_point filled;
    uint64_t used = 0;  // when last asked, in asks
    void Refill(double rate, Clock::time_point now);
  };
  // The address's bucket, made (and the table kept bounded) if new.
  Bucket& Of(const std::string& client, Clock::time_point now);

  std::mutex mutex_;
  std::map<std::string, std::string> users_;
  Bucket all_{kChecksPerSecond, {}};
  Bucket allTime_{kCheckSecondsPerSecond, {}};  // in seconds of checking
  std::map<std::string, Bucket> addresses_;
  uint64_t asks_ = 0;
  // Each user's last header that passed, and the hash it passed: a scraper
  // sends the same one every time, and bcrypt costs tens of milliseconds by design.
  struct Passed {
    std::string authorization, hash;
  };
  std::map<std::string, Passed> passed_;
};

// The answer to a request without the right credentials; to one that came while
// too many were being checked (429, Retry-After: 1).
HttpAnswer Unauthorized();
HttpAnswer TooManyChecks();

}  // namespace quorix::cli
