// When each connection of the HTTP server must have sent its whole request
// (header and any body): a time limit from its opening, or from the end of the
// previous answer on it, that no amount of trickled bytes extends.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <vector>

namespace quorix::cli {

class RequestDeadlines {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RequestDeadlines(Clock::duration limit) : limit_(limit) {}

  // A request is awaited on the connection of socket fd from now.
  void Await(int fd, Clock::time_point now);
  // Its request has come whole, or it has closed: no deadline until the next
  // request is awaited.
  void Drop(int fd);
  // The sockets whose deadline has passed, each given once.
  std::vector<int> TakeDue(Clock::time_point now);
  std::optional<Clock::time_point> Next() const;

 private:
  Clock::duration limit_;
  std::map<int, Clock::time_point> due_;
};

}  // namespace quorix::cli
