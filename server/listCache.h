#pragma once
// A cache of parts of postings lists by key, bounded in bytes, least recently used dropped
// first. Sound only for parts that never change under a key.
#include <array>
#include <cstdint>
#include <future>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/storyStore.h"

namespace orvena::server {

using PostingsList = std::shared_ptr<const std::string>;  // a part of a list; null when there is none

// Parts of postings lists by key, least recently used dropped first. Concurrent requests for
// a part that is not there yet wait for the one read that brings it.
class ListCacheShard {
 public:
  explicit ListCacheShard(std::size_t budget) : budget_(budget) {}

  template <class Compute>
  PostingsList get(const std::string& key, Compute compute) {
    std::promise<PostingsList> promise;
    std::shared_future<PostingsList> pending;
    {
      std::lock_guard lock(mutex_);
      auto it = index_.find(key);
      if (it != index_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second);
        pending = it->second->list;
        ++hits_;
      } else {
        lru_.push_front(Entry{key, promise.get_future().share(), 0, false});
        index_.emplace(key, lru_.begin());
        ++misses_;
      }
    }
    if (pending.valid()) return pending.get();
    try {
      PostingsList list = compute();
      promise.set_value(list);
      settle(key, cost(key, list));
      return list;
    } catch (...) {
      promise.set_exception(std::current_exception());
      std::lock_guard lock(mutex_);
      if (auto it = index_.find(key); it != index_.end()) erase(it->second);
      throw;
    }
  }

  CacheStatistics statistics() const {
    std::lock_guard lock(mutex_);
    return {hits_, misses_};
  }

 private:
  struct Entry {
    std::string key;
    std::shared_future<PostingsList> list;
    std::size_t cost;  // counted once the list is read
    bool settled;
  };
  using Iterator = std::list<Entry>::iterator;

  // Bytes an entry holds, its key and bookkeeping included: a flood of distinct keywords
  // that match nothing fills the budget too.
  static std::size_t cost(const std::string& key, const PostingsList& list) {
    return (list ? list->size() : 0) + 2 * key.size() + 256;
  }

  void settle(const std::string& key, std::size_t cost) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(key);
    if (it == index_.end() || it->second->settled) return;
    it->second->cost = cost;
    it->second->settled = true;
    used_ += cost;
    while (used_ > budget_ && !lru_.empty()) erase(std::prev(lru_.end()));
  }

  void erase(Iterator e) {
    used_ -= e->cost;
    index_.erase(e->key);
    lru_.erase(e);
  }

  std::size_t budget_;
  std::size_t used_ = 0;
  std::uint64_t hits_ = 0, misses_ = 0;
  mutable std::mutex mutex_;
  std::list<Entry> lru_;
  std::unordered_map<std::string, Iterator> index_;
};

// The cache in shards by key, each with its own lock and share of the budget: with one lock,
// 64 connections at 1,000,000 stories got half the answers they got without the cache.
class ListCache {
 public:
  explicit ListCache(std::size_t budget) : enabled_(budget > 0) {
    for (auto& s : shards_) s = std::make_unique<ListCacheShard>(std::max<std::size_t>(1, budget / kShards));
  }

  bool enabled() const { return enabled_; }

  template <class Compute>
  PostingsList get(const std::string& key, Compute compute) {
    return shards_[std::hash<std::string>{}(key) % kShards]->get(key, compute);
  }

  CacheStatistics statistics() const {
    CacheStatistics total;
    for (const auto& s : shards_) {
      CacheStatistics one = s->statistics();
      total.hits += one.hits;
      total.misses += one.misses;
    }
    return total;
  }

 private:
  static constexpr std::size_t kShards = 32;
  bool enabled_;
  std::array<std::unique_ptr<ListCacheShard>, kShards> shards_;
};

}  // namespace orvena::server
