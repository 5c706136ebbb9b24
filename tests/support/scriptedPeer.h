#pragma once
// A search service stand-in for tests: it holds every request until the test answers it, or
// answers at once with a body chosen per request. Runs on its own thread over loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/loopbackServer.h"

namespace testing_support {

class ScriptedPeer {
 public:
  using Answer = std::function<std::string(const std::string& requestLine)>;
  // With an answer, every request is answered at once; without, each is held.
  explicit ScriptedPeer(Answer autoAnswer = {}) : auto_(std::move(autoAnswer)) {
    fd_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { loop(); });
  }
  ~ScriptedPeer() {
    stop_ = true;
    thread_.join();
    for (auto& h : held_)
      if (h.fd >= 0) ::close(h.fd);
    ::close(fd_);
  }
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::size_t count() const {
    std::lock_guard<std::mutex> l(m_);
    return held_.size();
  }
  std::string request(std::size_t i) const {
    std::lock_guard<std::mutex> l(m_);
    return i < held_.size() ? held_[i].line : "";
  }
  // Answers the i-th request (from 0) with a 200 and the body; false when it is gone or answered.
  bool answer(std::size_t i, const std::string& body) {
    std::lock_guard<std::mutex> l(m_);
    if (i >= held_.size() || held_[i].fd < 0) return false;
    reply(held_[i].fd, body);
    held_[i].fd = -1;
    return true;
  }

 private:
  struct Held {
    int fd;
    std::string line;
  };
  static void reply(int c, const std::string& body) {
    const std::string r = "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    std::size_t off = 0;
    while (off < r.size()) {
      const ssize_t n = ::send(c, r.data() + off, r.size() - off, MSG_NOSIGNAL);
      if (n <= 0) break;
      off += std::size_t(n);
    }
    ::close(c);
  }
  void loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string head;
      char buf[2048];
      while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !stop_) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 10) <= 0) continue;
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, std::size_t(n));
      }
      const std::string line = head.substr(0, head.find("\r\n"));
      std::lock_guard<std::mutex> l(m_);
      if (auto_) {
        reply(c, auto_(line));
        held_.push_back({-1, line});
      } else {
        held_.push_back({c, line});
      }
    }
  }

  Answer auto_;
  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex m_;
  std::vector<Held> held_;
};

}  // namespace testing_support
