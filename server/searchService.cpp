/*
 * Answers GET and HEAD requests for searches, single stories, short links and a story count, and
 * logs a line for each request reported to it. The server hands a request to route, which picks a
 * handler by path; the handler reads the store and fills in the response, as XML for results and
 * stories and as plain text otherwise. The XML documents are given the address the client used,
 * which may need the bound port, so bind has to come before run. Handlers are const and change
 * only their response.
 */
#include "server/searchService.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "server/documents.h"
#include "server/searchAnswer.h"
#include "server/httpServer.h"
#include "server/localTime.h"
#include "server/searchRequest.h"
#include "text/percent.h"

namespace orvena::server {
namespace {

constexpr const char* kXmlType = "application/rss+xml; charset=utf-8";
constexpr const char* kTextType = "text/plain; charset=utf-8";
// Counted before escaping, which can make three characters of one byte.
constexpr std::size_t kLoggedTargetBytes = 400;

void plain(HttpResponse& res, int status, std::string_view line) {
  res.status = status;
  res.contentType = kTextType;
  res.body = std::string(line) + "\n";
}

void xml(HttpResponse& res, std::string body) {
  res.status = 200;
  res.contentType = kXmlType;
  res.body = std::move(body);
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
  // Blanks are escaped as well, so a target cannot add a field to the log line, nor a line break
  // start a new one or end a header.
  return text::percent::encode(s, [](unsigned char c) { return c > 0x20 && c < 0x7F; }, text::percent::HexCase::upper);
}

// The part of a path after a prefix when it is one non-empty segment.
std::optional<std::string> segmentAfter(const std::string& path, std::string_view prefix) {
  // The size test refuses the bare prefix: "/story/" gives nothing, "/story/a" gives "a", and
  // "/story/a/b" is refused below for its second slash.
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::string rest = path.substr(prefix.size());
  if (rest.find('/') != std::string::npos) return std::nullopt;
  return rest;
}

}  // namespace

// Members are built in the order of their declaration, not of this list, so options is ready when
// httpOptions reads it for the server.
struct SearchService::Impl {
  Impl(const StoryStore& s, ServiceOptions o)
      : store(s),
        options(std::move(o)),
        server(httpOptions(options), [this](const HttpRequest& q, HttpResponse& r) { route(q, r); },
               [this](const HttpRequest& q, const HttpResponse& r, std::chrono::microseconds us) {
                 logRequest(q, r, us);
               },
               [this](const std::string& line) { this->options.log(line); }) {
    // The callbacks given to the server look up options.log at each call, so they find this
    // default although it is set after the server is built.
    if (!options.log) {
      options.log = [this](std::string_view line) {
        std::lock_guard lock(logMutex);
        std::string withEnd(line);
        // The line end is added first so that one write under the lock puts out the whole line,
        // and lines from several threads do not mix.
        withEnd += '\n';
        std::fwrite(withEnd.data(), 1, withEnd.size(), stderr);
      };
    }
  }

  static HttpServerOptions httpOptions(const ServiceOptions& o) {
    HttpServerOptions h;
    h.host = o.host;
    h.port = o.port;
    h.threads = o.threads > 0 ? o.threads : 1;
    h.timeout = o.timeout;
    return h;
  }

  void route(const HttpRequest& req, HttpResponse& res) const {
    if (req.method != "GET" && req.method != "HEAD") return plain(res, 405, "method not allowed");
    const std::string& p = req.path;
    if (p == "/search/single/entry" || p == "/search/single/entry/") return search(req, res);
    if (auto slug = segmentAfter(p, "/story/")) return story(*slug, req, res);
    if (auto code = segmentAfter(p, "/s/")) return shortLink(*code, res);
    if (p == "/") return plain(res, 200, "orvena-search: " + std::to_string(store.storyCount()) + " stories");
    plain(res, 404, "not found");
  }

  // The service's own address as the client reached it.
  std::string base(const HttpRequest& req) const {
    // The host the client named is preferred, as links built on it lead back the same way.
    if (usableHost(req.host)) return "http://" + req.host;
    std::string h = options.host;
    // A wildcard address accepts connections but is no address to link to, so the connection's
    // local address takes its place.
    if (h == "0.0.0.0" || h == "::" || h.empty()) h = req.localAddr;
    if (h.find(':') != std::string::npos) h = "[" + h + "]";
    return "http://" + h + ":" + std::to_string(boundPort);
  }

  void search(const HttpRequest& req, HttpResponse& res) const {
    size_t q = req.target.find('?');
    // The query is taken from the raw target, still escaped, because the parser decodes it after
    // cutting it. Without a "?" it is empty, which parses to a request with the defaults and no
    // keywords.
    std::string_view query = q == std::string::npos ? std::string_view() : std::string_view(req.target).substr(q + 1);
    if (query.size() > kMaxQueryBytes) return plain(res, 414, "query string over 8 kB");
    ParsedSearch parsed = parseSearchQuery(query);
    if (!parsed.request) return plain(res, 400, parsed.error);
    SearchAnswer answer = answerSearch(store, *parsed.request);
    // leftOut is unset when nothing was muted and 0 when muted entries removed no story, so the
    // document can tell the two apart.
    xml(res, resultsDocument(answer.hits, base(req), ResultsExtras{std::move(answer.matched), answer.leftOut}));
  }

  void story(const std::string& slug, const HttpRequest& req, HttpResponse& res) const {
    auto s = store.storyBySlug(slug);
    if (!s) return plain(res, 404, "no such story");
    xml(res, storyDocument(*s, base(req)));
  }

  void shortLink(const std::string& code, HttpResponse& res) const {
    auto link = store.linkByShortCode(code);
    if (!link) return plain(res, 404, "no such short link");
    // A 302 is temporary and not cached by default, so clients ask here again the next time.
    res.status = 302;
    res.headers.emplace_back("Location", escapeControls(*link));
    res.contentType = kTextType;
    res.body.clear();
  }

  // Fields are separated by one blank, and "-" stands for an empty one so that the later fields
  // keep their places. A negative time means none was measured; 1234 microseconds are written as
  // "1.234ms".
  void logRequest(const HttpRequest& req, const HttpResponse& res, std::chrono::microseconds us) {
    std::string elapsed = "-";
    if (us.count() >= 0) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.3fms", static_cast<double>(us.count()) / 1000.0);
      elapsed = buf;
    }
    std::string target = escapeControls(std::string_view(req.target).substr(0, kLoggedTargetBytes));
    // A target of 500 bytes shows its first 400, then "...(500 bytes)".
    if (req.target.size() > kLoggedTargetBytes) target += "...(" + std::to_string(req.target.size()) + " bytes)";
    std::string line = formatLocalDateTime(std::time(nullptr));
    line += ' ';
    line += req.remoteAddr.empty() ? "-" : req.remoteAddr;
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

  // Held by reference: the store must outlive the service.
  const StoryStore& store;
  ServiceOptions options;
  std::mutex logMutex;
  int boundPort = -1;
  HttpServer server;  // last: it calls back into the members above until it is gone
};

SearchService::SearchService(const StoryStore& store, ServiceOptions options)
    : impl_(std::make_unique<Impl>(store, std::move(options))) {}

// Stops the server while all of Impl still exists.
SearchService::~SearchService() { stop(); }

int SearchService::bind() {
  // Kept for base, which reads it without a lock while requests are answered.
  impl_->boundPort = impl_->server.bind();
  return impl_->boundPort;
}

bool SearchService::run() { return impl_->server.run(); }

void SearchService::stop() { impl_->server.stop(); }

}  // namespace orvena::server
