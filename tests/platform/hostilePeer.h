#pragma once
// An HTTP peer on loopback that answers badly: each connection runs a script once the request
// head is read, and is closed when the script returns. The scripts below are the answers the
// app must survive.
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "tests/platform/loopbackServer.h"

namespace testing_support {

class HostilePeer {
 public:
  using Script = std::function<void(HostilePeer& peer, int fd)>;

  explicit HostilePeer(Script script) : script_(std::move(script)) {
    fd_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { loop(); });
  }
  ~HostilePeer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  HostilePeer(const HostilePeer&) = delete;
  HostilePeer& operator=(const HostilePeer&) = delete;

  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path = "/") const { return "http://" + host() + path; }
  // Bytes the scripts managed to write, over all connections.
  std::size_t sent() const { return sent_; }
  int connections() const { return connections_; }

  // Writes all of s; false once the client has gone or the peer is stopping.
  bool send(int fd, std::string_view s) {
    while (!s.empty()) {
      if (stop_) return false;
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      if (p.revents & (POLLERR | POLLHUP)) return false;
      const ssize_t n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent_ += std::size_t(n);
      s.remove_prefix(std::size_t(n));
    }
    return true;
  }
  // Waits ms, or less when the peer stops; false then.
  bool pause(int ms) {
    for (int waited = 0; waited < ms; waited += 5) {
      if (stop_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !stop_;
  }
  // The close that ends the script sends a reset instead of an orderly end.
  static void resetOnClose(int fd) {
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }

 private:
  void loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      ++connections_;
      readRequestHead(c, stop_);
      script_(*this, c);
      ::close(c);
    }
  }

  Script script_;
  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> sent_{0};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

namespace hostile {

inline const std::string& block() {
  static const std::string b(64 * 1024, 'a');
  return b;
}
// Blocks of 64 KB at about 15 MB/s: slow enough that what is read after the client gave up
// stays small beside what a client that read on would take.
inline bool nextBlock(HostilePeer& p, int fd) { return p.send(fd, block()) && p.pause(4); }
inline void endless(HostilePeer& p, int fd) {
  while (nextBlock(p, fd)) {
  }
}

// A chunk size near 2^64, then data without end.
inline void hugeChunkSize(HostilePeer& p, int fd) {
  if (p.send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFF0\r\n")) endless(p, fd);
}
// A head that never ends.
inline void endlessHead(HostilePeer& p, int fd) {
  if (p.send(fd, "HTTP/1.1 200 OK\r\nX-Padding: ")) endless(p, fd);
}
// A head of 90 KB that does end (in fields the toolkit keeps: fewer than 100, each under 8 KB),
// then a short body.
inline void hugeHead(HostilePeer& p, int fd) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
  for (int i = 0; i < 90; ++i) head += "X-Padding-" + std::to_string(i) + ": " + std::string(1000, 'p') + "\r\n";
  p.send(fd, head + "\r\nok");
}
// A body of no stated length that never ends.
inline void endlessBody(HostilePeer& p, int fd) {
  if (p.send(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\n\r\n<rss>")) endless(p, fd);
}
// Chunks without end.
inline void endlessChunks(HostilePeer& p, int fd) {
  if (!p.send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
  while (p.send(fd, "10000\r\n") && nextBlock(p, fd) && p.send(fd, "\r\n")) {
  }
}
inline constexpr std::size_t kOversizedBytes = 50 * 1024 * 1024;
// A stated and sent body of 50 MB.
inline void oversizedBody(HostilePeer& p, int fd) {
  if (!p.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kOversizedBytes) + "\r\n\r\n")) return;
  for (std::size_t n = 0; n < kOversizedBytes && nextBlock(p, fd); n += block().size()) {
  }
}
// A reset after 3 of the 1000 bytes the head promises.
inline void resetMidBody(HostilePeer& p, int fd) {
  if (p.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<rs") && p.pause(50)) HostilePeer::resetOnClose(fd);
}
// A whole answer whose body holds a NUL byte.
inline constexpr char kNulText[] = "<rss><channel><item><title>A\0B</title></item></channel></rss>";
inline const std::string kNulBody(kNulText, sizeof kNulText - 1);
inline void nulByte(HostilePeer& p, int fd) {
  p.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kNulBody.size()) + "\r\n\r\n" + kNulBody);
}
// A small, whole answer, one byte every 100 ms: about 9 s in all.
inline void slowTrickle(HostilePeer& p, int fd) {
  const std::string body = "<rss><channel><title>slow</title></channel></rss>";
  const std::string a = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  for (char c : a)
    if (!p.send(fd, std::string_view(&c, 1)) || !p.pause(100)) return;
}

}  // namespace hostile

}  // namespace testing_support
