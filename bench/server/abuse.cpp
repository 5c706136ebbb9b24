// orvena-search-abuse PORT PID: what slow, greedy and pipelining clients do to a running
// service. Each figure is printed beside the same measure without the abuse, taken in the
// same run:
//   1. app searches while 1,000 connections trickle a request head (a header line every 2 s),
//      against the same searches on a quiet service, and how many slow connections it held;
//   2. the service's resident memory when idle, after 8 clients each tried to send a 128 MB
//      request head, and a second later;
//   3. ten pipelined requests in one write, against the same ten one after another on one
//      kept-alive connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int port = 0;

int connectTo() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool sendAll(int fd, const std::string& s) {
  for (size_t at = 0; at < s.size();) {
    ssize_t n = ::send(fd, s.data() + at, s.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// Reads `answers` whole answers (Content-Length bodies); the number read.
int readAnswers(int fd, int answers, std::chrono::milliseconds limit) {
  std::string raw;
  int done = 0;
  size_t at = 0;
  auto until = Clock::now() + limit;
  char buf[65536];
  while (done < answers && Clock::now() < until) {
    for (;;) {
      size_t end = raw.find("\r\n\r\n", at);
      if (end == std::string::npos) break;
      size_t cl = raw.find("Content-Length: ", at);
      if (cl == std::string::npos || cl > end) cl = raw.find("content-length: ", at);
      size_t length = cl != std::string::npos && cl < end ? std::strtoul(raw.c_str() + cl + 16, nullptr, 10) : 0;
      if (raw.size() < end + 4 + length) break;
      at = end + 4 + length;
      ++done;
    }
    if (done >= answers) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    raw.append(buf, static_cast<size_t>(n));
  }
  return done;
}

std::string escape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '_') {
      out += static_cast<char>(c);
    } else {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02x", c);
      out += b;
    }
  }
  return out;
}

// App searches of several Insights, so that answers are not one cached result.
std::vector<std::string> searches() {
  std::vector<std::string> out;
  for (const char* k : {"Monoclonal Antibodies", "Biosimilars", "asthma", "gene therapy", "clinical trial", "vaccine",
                        "oncology", "diabetes", "manufacturing", "regulator"})
    out.push_back("/search/single/entry/?number_of_results=20&ordering=mostrelevant&qa=" + escape(k) +
                  "&categories=" + escape("news,science,patient,resources,jobs") + "&mediatypes=" +
                  escape("podcasts,blogs,youtube,twitter,web") + "&date_from=" + escape("2000-1-1T00:00:00") +
                  "&date_to=" + escape("2100-1-1T00:00:00"));
  return out;
}

struct Latencies {
  std::vector<double> ms;
  int failed = 0;
  double pct(double p) const {
    if (ms.empty()) return -1;
    auto v = ms;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
  }
  double max() const { return ms.empty() ? -1 : *std::max_element(ms.begin(), ms.end()); }
};

Latencies searchFor(std::chrono::seconds length) {
  Latencies l;
  const auto targets = searches();
  auto until = Clock::now() + length;
  for (size_t i = 0; Clock::now() < until; ++i) {
    auto start = Clock::now();
    int fd = connectTo();
    bool ok = fd >= 0 &&
              sendAll(fd, "GET " + targets[i % targets.size()] + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n") &&
              readAnswers(fd, 1, std::chrono::seconds(10)) == 1;
    if (fd >= 0) ::close(fd);
    if (!ok) ++l.failed;
    else l.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return l;
}

long residentKb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

void print(const char* what, const Latencies& l) {
  std::printf("  %-44s %4zu searches, p50 %6.2f ms, p99 %6.2f ms, max %6.2f ms, failed %d\n", what, l.ms.size(),
              l.pct(0.5), l.pct(0.99), l.max(), l.failed);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orvena-search-abuse PORT PID\n");
    return 2;
  }
  port = std::atoi(argv[1]);
  const int pid = std::atoi(argv[2]);
  const int slowCount = 1000;
  const auto phase = std::chrono::seconds(10);

  std::printf("1. slow clients: %d connections each sending a header line every 2 s, %lld s\n", slowCount,
              static_cast<long long>(phase.count()));
  const Latencies quiet = searchFor(phase);
  std::vector<int> slow;
  for (int i = 0; i < slowCount; ++i) {
    int fd = connectTo();
    if (fd < 0 || !sendAll(fd, "GET /story/x HTTP/1.1\r\nHost: 127.0.0.1\r\n")) {
      std::fprintf(stderr, "could open only %d slow connections\n", i);
      return 1;
    }
    slow.push_back(fd);
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    for (int round = 0; !stop; ++round) {
      for (size_t i = 0; i < slow.size(); ++i)
        if (slow[i] >= 0) sendAll(slow[i], "X-Slow-" + std::to_string(round) + ": still here\r\n");
      for (int t = 0; t < 40 && !stop; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  const Latencies abused = searchFor(phase);
  stop = true;
  trickle.join();
  int held = 0;
  for (int fd : slow) {
    pollfd p{fd, POLLIN, 0};
    char c;
    bool closed = ::poll(&p, 1, 0) > 0 && ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
    if (!closed) ++held;
    ::close(fd);
  }
  print("reference, no slow clients:", quiet);
  print("with the slow clients:", abused);
  std::printf("  slow connections held open to the end: %d of %d\n", held, slowCount);
  std::printf("  target: every search answered, p99 under 50 ms: %s\n",
              abused.failed == 0 && abused.pct(0.99) < 50 ? "met" : "NOT met");

  std::printf("2. greedy clients: 8 connections each writing a 128 MB request head\n");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long idle = residentKb(pid);
  std::atomic<long long> taken{0};
  std::vector<std::thread> greedy;
  for (int c = 0; c < 8; ++c)
    greedy.emplace_back([&] {
      int fd = connectTo();
      if (fd < 0) return;
      std::string chunk = "GET / HTTP/1.1\r\nX-Flood: " + std::string(1 << 20, 'f');
      for (int i = 0; i < 128 && sendAll(fd, chunk); ++i) {
        taken += static_cast<long long>(chunk.size());
        chunk.assign(1 << 20, 'f');
      }
      ::close(fd);
    });
  for (auto& t : greedy) t.join();
  const long after = residentKb(pid);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long later = residentKb(pid);
  std::printf("  resident memory: idle %ld kB (reference), right after %ld kB, a second later %ld kB\n", idle, after,
              later);
  std::printf("  bytes written before the service closed the connections: %lld of %lld offered\n", taken.load(), 8LL << 27);
  std::printf("  target: back to within 10%% of idle: %s\n", later <= idle + idle / 10 ? "met" : "NOT met");

  std::printf("3. pipelining: 10 requests in one write, 200 rounds\n");
  const auto targets = searches();
  std::string ten;
  for (const auto& t : targets) ten += "GET " + t + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  Latencies piped, oneByOne;
  int answered = 0, rounds = 200;
  for (int r = 0; r < rounds; ++r) {
    int fd = connectTo();
    auto start = Clock::now();
    int got = sendAll(fd, ten) ? readAnswers(fd, 10, std::chrono::seconds(10)) : 0;
    piped.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    answered += got;
    ::close(fd);
    fd = connectTo();
    start = Clock::now();
    int seq = 0;
    for (const auto& t : targets)
      if (sendAll(fd, "GET " + t + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) seq += readAnswers(fd, 1, std::chrono::seconds(10));
    oneByOne.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (seq != 10) ++oneByOne.failed;
    ::close(fd);
  }
  std::printf("  pipelined answers: %d of %d\n", answered, rounds * 10);
  std::printf("  ten pipelined:            p50 %6.2f ms, p99 %6.2f ms\n", piped.pct(0.5), piped.pct(0.99));
  std::printf("  ten one after another:    p50 %6.2f ms, p99 %6.2f ms (reference)\n", oneByOne.pct(0.5),
              oneByOne.pct(0.99));
  std::printf("  target: every pipelined request answered: %s\n", answered == rounds * 10 ? "met" : "NOT met");
  return 0;
}
