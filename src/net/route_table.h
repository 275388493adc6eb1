// Routes by key, kept in the order of their last use: expiry and eviction take
// the least recently used from the front, so neither scans the rest.
#pragma once

#include <chrono>
#include <cstddef>
#include <iterator>
#include <list>
#include <map>

namespace quorix {

using RouteTime = std::chrono::milliseconds;

template <typename Key, typename Value>
class RouteTable {
 public:
  struct Entry {
    Key key;
    Value value;
    RouteTime lastUsed;
  };

  // The route for key, made when missing, now the most recently used.
  Value& Use(const Key& key, RouteTime now) {
    auto it = index_.find(key);
    if (it == index_.end()) {
      order_.push_back({key, Value{}, now});
      it = index_.emplace(key, std::prev(order_.end())).first;
    } else {
      it->second->lastUsed = now;
      order_.splice(order_.end(), order_, it->second);
    }
    return it->second->value;
  }

  const Entry* Find(const Key& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &*it->second;
  }
  bool Contains(const Key& key) const { return index_.count(key) != 0; }

  // f(entry) for the entries from key on, in key order, while it returns true.
  template <typename F>
  void ScanFrom(const Key& key, F f) const {
    for (auto it = index_.lower_bound(key); it != index_.end() && f(*it->second); ++it) {
    }
  }

  // Drops the least recently used while the oldest is not fresh or more than
  // keep are held; dropped(entry) is told of each before it goes.
  template <typename Fresh, typename Dropped>
  void Trim(size_t keep, Fresh fresh, Dropped dropped) {
    while (!order_.empty() && (order_.size() > keep || !fresh(order_.front()))) {
      dropped(order_.front());
      index_.erase(order_.front().key);
      order_.pop_front();
    }
  }

  template <typename Pred>
  void EraseIf(Pred pred) {
    for (auto it = order_.begin(); it != order_.end();) {
      if (!pred(*it)) {
        ++it;
        continue;
      }
      index_.erase(it->key);
      it = order_.erase(it);
    }
  }

  // The most recently used; nullptr when empty.
  const Entry* Newest() const { return order_.empty() ? nullptr : &order_.back(); }
  size_t size() const { return order_.size(); }

 private:
  std::list<Entry> order_;
  std::map<Key, typename std::list<Entry>::iterator> index_;
};

}  // namespace quorix
