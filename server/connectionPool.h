#pragma once
// The idle connections of a store, shared by its threads: a call takes one for its length and
// gives it back, and a new one is opened when none is idle, so there are as many as the
// concurrency needs.
#include <memory>
#include <mutex>
#include <vector>

namespace orvena::server {

template <class Connection>
class ConnectionPool {
 public:
  // An idle connection, or a new one from open() when there is none.
  template <class Open>
  std::unique_ptr<Connection> take(Open&& open) {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        return c;
      }
    }
    return open();
  }
  void give(std::unique_ptr<Connection> c) {
    if (!c) return;
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(c));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace orvena::server
