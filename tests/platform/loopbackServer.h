#pragma once
// A tiny HTTP peer on 127.0.0.1 for tests, on its own thread, so it answers even while
// the event thread is blocked (the status box's probe blocks it).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A socket listening on a free loopback port; port receives its number.
inline int listenOnLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 16);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// A loopback port free a moment ago, for a program of the test's to listen on.
inline int freeLoopbackPort() {
  int port = 0;
  ::close(listenOnLoopback(port));
  return port;
}

// Reads a request head (up to its blank line, at most 64 KB) from a connection.
inline std::string readRequestHead(int c, const std::atomic<bool>& stop) {
  std::string head;
  char buf[1024];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !stop) {
    pollfd p{c, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const ssize_t n = ::recv(c, buf, sizeof buf, 0);
    if (n <= 0) break;
    head.append(buf, std::size_t(n));
  }
  return head;
}

class LoopbackServer {
 public:
  enum class Mode { Answer, Silent };  // Silent: accepts and never answers

  explicit LoopbackServer(Mode mode = Mode::Answer, int status = 200, std::string body = "ok")
      : mode_(mode), status_(status), body_(std::move(body)) {
    fd_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { loop(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    for (int c : held_) ::close(c);
    ::close(fd_);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The request lines received so far ("GET /x HTTP/1.1").
  std::vector<std::string> requests() const {
    std::lock_guard<std::mutex> l(m_);
    return requests_;
  }

 private:
  void loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      const std::string head = readRequestHead(c, stop_);
      {
        std::lock_guard<std::mutex> l(m_);
        requests_.push_back(head.substr(0, head.find("\r\n")));
      }
      if (mode_ == Mode::Silent) {
        held_.push_back(c);
        continue;
      }
      const std::string reply = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Type: text/plain\r\n" +
                                "Content-Length: " + std::to_string(body_.size()) +
                                "\r\nConnection: close\r\n\r\n" + body_;
      std::size_t off = 0;
      while (off < reply.size()) {
        const ssize_t n = ::send(c, reply.data() + off, reply.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += std::size_t(n);
      }
      ::close(c);
    }
  }
  Mode mode_;
  int status_;
  std::string body_;
  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<int> held_;
  mutable std::mutex m_;
  std::vector<std::string> requests_;
};

}  // namespace testing_support
