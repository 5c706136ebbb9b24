#pragma once
// The HTTP face of the service: the search protocol, story documents and short links.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/storyStore.h"

namespace orvena::server {

// Longest query string accepted; a longer one is answered 414.
inline constexpr std::size_t kMaxQueryBytes = 8192;

struct ServiceOptions {
  std::string host = "127.0.0.1";
  int port = 8642;  // 0: any free port
  // Threads that answer requests. A connection waiting on its client holds none, so slow
  // and idle clients cannot take them all.
  int threads = 64;
  // A request whose head (and body) has not fully arrived this long after it began, or an
  // answer not taken within it, drops the connection; so does a kept-alive connection idle
  // for as long.
  std::chrono::milliseconds timeout{5000};
  // Receives one line per request (without its line feed). Empty: standard error.
  std::function<void(std::string_view)> log;
};

class SearchService {
 public:
  SearchService(const StoryStore& store, ServiceOptions options);
  ~SearchService();
  SearchService(const SearchService&) = delete;
  SearchService& operator=(const SearchService&) = delete;

  // Opens the listening socket; returns the port, or -1 when it cannot be opened.
  int bind();
  // Serves until stop(); false when the service could not serve.
  bool run();
  // From any thread: stops taking connections and lets run() return.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvena::server
