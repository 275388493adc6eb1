/*
 * Keeps one deadline per socket in a map: Await sets or replaces it, Drop and TakeDue remove it,
 * and Next finds the earliest by a scan.
 */
#include "cli/request_deadlines.h"

namespace quorix::cli {

void RequestDeadlines::Await(int fd, Clock::time_point now) {
  due_[fd] = now + limit_;
}

void RequestDeadlines::Drop(int fd) {
  due_.erase(fd);
}

std::vector<int> RequestDeadlines::TakeDue(Clock::time_point now) {
  std::vector<int> due;
  for (auto it = due_.begin(); it != due_.end();) {
    if (it->second <= now) {
      due.push_back(it->first);
      // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
      it = due_.erase(it);
    } else {
      ++it;
    }
  }
  return due;
}

std::optional<RequestDeadlines::Clock::time_point> RequestDeadlines::Next() const {
  std::optional<Clock::time_point> next;
  for (const auto& [fd, at] : due_)
    if (!next || at < *next) next = at;
  return next;
}

}  // namespace quorix::cli
