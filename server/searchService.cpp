#include "server/searchService.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <atomic>
#include <mutex>
#include <thread>

#include "server/documents.h"
#include "server/localTime.h"
#include "server/searchRequest.h"

namespace orvena::server {
namespace {

constexpr const char* kXmlType = "application/rss+xml; charset=utf-8";
constexpr const char* kTextType = "text/plain; charset=utf-8";
constexpr std::size_t kLoggedTargetBytes = 400;

// Set when a request reaches the routing, read by the logger on the same thread.
thread_local std::chrono::steady_clock::time_point requestStart;
thread_local bool requestStarted = false;

void plain(httplib::Response& res, int status, std::string_view line) {
  res.status = status;
  res.set_content(std::string(line) + "\n", kTextType);
}

// host, host:port or [v6]:port, with nothing a URL or an XML text could trip on.
bool usableHost(std::string_view h) {
  if (h.empty() || h.size() > 255) return false;
  for (unsigned char c : h)
    if (!(std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']')) return false;
  return true;
}

// Bytes that cannot stand in a Location header or a log line, percent-escaped.
std::string escapeControls(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c <= 0x20 || c >= 0x7F) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string defaultReason(int status) {
  switch (status) {
    case 400: return "bad request";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 413: return "request body too large";
    case 414: return "request line over 8 kB";
    default: return "error " + std::to_string(status);
  }
}

// The library's server, with access to its listening socket.
class HttpServer : public httplib::Server {
 public:
  // The library listens with a backlog of 5, so a burst of new connections overflows it and
  // their clients wait a second for the retry of their connection; listen() again widens it.
  bool widenBacklog() { return ::listen(svr_sock_, SOMAXCONN) == 0; }
};

}  // namespace

struct SearchService::Impl {
  Impl(const StoryStore& s, ServiceOptions o) : store(s), options(std::move(o)) {
    if (!options.log) {
      options.log = [this](std::string_view line) {
        std::lock_guard lock(logMutex);
        std::string withEnd(line);
        withEnd += '\n';
        std::fwrite(withEnd.data(), 1, withEnd.size(), stderr);
      };
    }
    int threads = options.threads > 0 ? options.threads : 1;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(options.timeout);
    auto usecs = std::chrono::duration_cast<std::chrono::microseconds>(options.timeout - secs);
    server.set_read_timeout(secs.count(), usecs.count());
    server.set_write_timeout(secs.count(), usecs.count());
    server.set_keep_alive_timeout(std::max<time_t>(1, secs.count()));
    // Connections stay open as long as their clients keep them busy: closing them every so
    // many requests makes all of a client's connections reconnect at about the same time.
    server.set_keep_alive_max_count(std::numeric_limits<size_t>::max());
    server.set_tcp_nodelay(true);
    // The library's default also sets SO_REUSEPORT, which would let a second service share
    // the port unnoticed; the address alone may be reused.
    server.set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_payload_max_length(64 * 1024);

    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
      requestStart = std::chrono::steady_clock::now();
      requestStarted = true;
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Get("/search/single/entry/?", [this](const httplib::Request& q, httplib::Response& r) { search(q, r); });
    server.Get("/story/([^/]+)", [this](const httplib::Request& q, httplib::Response& r) { story(q, r); });
    server.Get("/s/([^/]+)", [this](const httplib::Request& q, httplib::Response& r) { shortLink(q, r); });
    server.Get("/", [this](const httplib::Request&, httplib::Response& r) {
      plain(r, 200, "orvena-search: " + std::to_string(store.storyCount()) + " stories");
    });
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& r) {
          if (r.body.empty()) plain(r, r.status, defaultReason(r.status));
          return httplib::Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler([this](const httplib::Request&, httplib::Response& r, std::exception_ptr ep) {
      std::string what = "unknown";
      try {
        if (ep) std::rethrow_exception(ep);
      } catch (const std::exception& e) {
        what = e.what();
      } catch (...) {
      }
      this->options.log(std::string("internal error: ") + what);
      plain(r, 500, "internal error");
    });
    server.set_logger([this](const httplib::Request& q, const httplib::Response& r) { logRequest(q, r); });
  }

  // The service's own address as the client reached it.
  std::string base(const httplib::Request& req) const {
    std::string host = req.get_header_value("Host");
    if (usableHost(host)) return "http://" + host;
    std::string h = options.host;
    if (h == "0.0.0.0" || h == "::" || h.empty()) h = req.local_addr;
    if (h.find(':') != std::string::npos) h = "[" + h + "]";
    return "http://" + h + ":" + std::to_string(boundPort);
  }

  void search(const httplib::Request& req, httplib::Response& res) const {
    size_t q = req.target.find('?');
    std::string_view query = q == std::string::npos ? std::string_view() : std::string_view(req.target).substr(q + 1);
    if (query.size() > kMaxQueryBytes) return plain(res, 414, "query string over 8 kB");
    ParsedSearch parsed = parseSearchQuery(query);
    if (!parsed.request) return plain(res, 400, parsed.error);
    res.set_content(resultsDocument(store.search(*parsed.request), base(req)), kXmlType);
  }

  void story(const httplib::Request& req, httplib::Response& res) const {
    auto s = store.storyBySlug(req.matches[1].str());
    if (!s) return plain(res, 404, "no such story");
    res.set_content(storyDocument(*s, base(req)), kXmlType);
  }

  void shortLink(const httplib::Request& req, httplib::Response& res) const {
    auto link = store.linkByShortCode(req.matches[1].str());
    if (!link) return plain(res, 404, "no such short link");
    res.status = 302;
    res.set_header("Location", escapeControls(*link));
    res.set_content("", kTextType);
  }

  void logRequest(const httplib::Request& req, const httplib::Response& res) {
    std::string elapsed = "-";
    if (requestStarted) {
      auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - requestStart);
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.3fms", static_cast<double>(us.count()) / 1000.0);
      elapsed = buf;
      requestStarted = false;
    }
    std::string target = escapeControls(std::string_view(req.target).substr(0, kLoggedTargetBytes));
    if (req.target.size() > kLoggedTargetBytes) target += "...(" + std::to_string(req.target.size()) + " bytes)";
    std::string line = formatLocalDateTime(std::time(nullptr));
    line += ' ';
    line += req.remote_addr.empty() ? "-" : req.remote_addr;
    line += ' ';
    line += req.method.empty() ? "-" : escapeControls(req.method);
    line += ' ';
    line += target.empty() ? "-" : target;
    line += ' ';
    line += std::to_string(res.status);
    line += ' ';
    line += std::to_string(res.body.size());
    line += ' ';
    line += elapsed;
    options.log(line);
  }

  const StoryStore& store;
  ServiceOptions options;
  HttpServer server;
  std::mutex logMutex;
  int boundPort = -1;
  std::atomic<bool> running{false};
  std::atomic<bool> stopRequested{false};
};

SearchService::SearchService(const StoryStore& store, ServiceOptions options)
    : impl_(std::make_unique<Impl>(store, std::move(options))) {}

SearchService::~SearchService() { stop(); }

int SearchService::bind() {
  auto& o = impl_->options;
  if (o.port == 0) {
    impl_->boundPort = impl_->server.bind_to_any_port(o.host);
  } else {
    impl_->boundPort = impl_->server.bind_to_port(o.host, o.port) ? o.port : -1;
  }
  if (impl_->boundPort > 0 && !impl_->server.widenBacklog()) impl_->boundPort = -1;
  return impl_->boundPort;
}

bool SearchService::run() {
  impl_->running = true;
  bool ok = impl_->boundPort > 0 && (impl_->stopRequested || impl_->server.listen_after_bind());
  impl_->running = false;
  return ok;
}

void SearchService::stop() {
  impl_->stopRequested = true;
  // A stop that comes while run() is about to listen must wait until the listening begins.
  while (impl_->running) {
    impl_->server.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace orvena::server
