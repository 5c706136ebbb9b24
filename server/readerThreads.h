#pragma once
// Threads that run parts of a call beside it, started once and kept: starting a thread for
// each part costs more than the reads of pages from the disk it is meant to overlap.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvena::server {

class ReaderThreads {
 public:
  explicit ReaderThreads(std::size_t threads) : threads_(threads) {}
  ~ReaderThreads() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : running_) t.join();
  }
  ReaderThreads(const ReaderThreads&) = delete;
  ReaderThreads& operator=(const ReaderThreads&) = delete;

  // Runs part(g) for each g below `parts`, on the calling thread and on the threads that are
  // free, and returns when all have finished; rethrows the first part's exception. The caller
  // takes whatever parts no thread has taken yet, so no part waits for a busy thread.
  void run(std::size_t parts, const std::function<void(std::size_t g, bool onCaller)>& part) {
    auto batch = std::make_shared<Batch>(parts, part);
    {
      std::lock_guard lock(mutex_);
      if (running_.empty())
        for (std::size_t i = 0; i < threads_; ++i) running_.emplace_back([this] { work(); });
      for (std::size_t i = 1; i < parts && i <= threads_; ++i) queue_.push_back(batch);
    }
    wake_.notify_all();
    batch->runParts(true);
    std::unique_lock lock(batch->mutex);
    batch->finished.wait(lock, [&] { return batch->done == parts; });
    if (batch->error) std::rethrow_exception(batch->error);
  }

 private:
  struct Batch {
    Batch(std::size_t n, const std::function<void(std::size_t, bool)>& p) : parts(n), part(p) {}
    // Takes parts until none is left.
    void runParts(bool onCaller) {
      for (std::size_t g; (g = next.fetch_add(1)) < parts;) {
        std::exception_ptr failed;
        try {
          part(g, onCaller);
        } catch (...) {
          failed = std::current_exception();
        }
        std::lock_guard lock(mutex);
        if (failed && !error) error = failed;
        if (++done == parts) finished.notify_all();
      }
    }
    const std::size_t parts;
    const std::function<void(std::size_t, bool)>& part;  // the caller's, alive until all parts are done
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;
    std::exception_ptr error;
  };

  void work() {
    for (;;) {
      std::shared_ptr<Batch> batch;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        batch = std::move(queue_.front());
        queue_.pop_front();
      }
      batch->runParts(false);
    }
  }

  const std::size_t threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Batch>> queue_;
  std::vector<std::thread> running_;
  bool stopping_ = false;
};

}  // namespace orvena::server
