/*
 * Builds stores from fixture stories, serves them over loopback and reads the answers by the app's
 * rules. ServedStore::start ties the first half together: it picks a location, fills it through
 * buildIndex and hands the open store to a ServedIndex, which runs the service on a thread of its
 * own. Requests go out through rawRequest, a plain socket client that httpGet wraps. The answers
 * then pass through parseLikeTheApp, which undoes percent escapes before parsing the XML. The
 * collected log lines are shared between the service and the test and are guarded by a mutex.
 */
#include "testSupport.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "postgresServer.h"

namespace orvena::server::testing {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "orvena-search-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable buffer, and `tmpl` holds
  // the real name afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The overload with an error code does not throw on a file it cannot remove, which matters
  // because this runs in a destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The guid and the link are derived from the slug, so a test can predict both, and two fixtures
// need different slugs to count as different stories.
StoryInput story(const std::string& slug, const std::string& title, const std::string& description,
                 const std::string& content, Category category, MediaType media, std::int64_t published) {
  StoryInput s;
  s.sourceGuid = "slug:" + slug;
  s.slug = slug;
  s.link = "https://news.example/" + slug;
  s.title = title;
  s.description = description;
  s.content = content;
  s.category = category;
  s.mediaType = media;
  s.published = published;
  return s;
}

std::string storeKindName(StoreKind kind) { return kind == StoreKind::Sqlite ? "SQLite" : "PostgreSQL"; }

// An empty result means the store can be used; otherwise the text is the reason, which the fixture
// prints when it skips.
std::optional<std::string> storeUnavailable(StoreKind kind) {
  if (kind == StoreKind::Sqlite) return std::nullopt;
  return PostgresServer::unavailable();
}

std::string newStoreLocation(StoreKind kind, const TempDir& dir, const std::string& name) {
  if (kind == StoreKind::Sqlite) return dir.file(name);
  // A PostgreSQL store gets a database of its own, so `dir` and `name` matter only for SQLite.
  return PostgresServer::instance().newDatabase();
}

// Two equal snapshots mean the store did not change between them. For SQLite this is the content
// of the file; for PostgreSQL it is a digest of the rows of both tables in id order plus the names
// of the relations, so an edited row and a dropped table both show.
std::string storeSnapshot(const std::string& location) {
  if (!isPostgresLocation(location)) return readFile(location);
  PGconn* c = PQconnectdb(location.c_str());
  // string_agg over no rows gives NULL, and NULL joined to text is NULL again, so coalesce keeps
  // an empty table from blanking out the whole result.
  PGresult* r = PQexec(c,
                       "SELECT (SELECT md5(coalesce(string_agg(s::text, '|' ORDER BY id), '')) FROM stories s) || "
                       "(SELECT md5(coalesce(string_agg(t::text, '|' ORDER BY id), '')) FROM story_search t) || "
                       "(SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class WHERE relnamespace = "
                       "'public'::regnamespace)");
  std::string out = PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : PQerrorMessage(c);
  // Freed only now because PQgetvalue points into the result; `out` already holds a copy.
  PQclear(r);
  PQfinish(c);
  return out;
}

std::unique_ptr<StoryStore> buildIndex(const std::string& path, const std::vector<StoryInput>& stories,
                                       const SqliteStoreOptions& options) {
  {
    // Lives in its own block, so the writer is finished and destroyed before the same location is
    // opened for reading.
    auto writer = openStoryWriter(path, 1'780'000'000);
    for (const auto& s : stories) {
      auto r = writer->upsert(s);
      // Any other outcome, as for a fixture listed twice, stops the test here, where the cause is
      // plain, and not later at a wrong count.
      if (r.outcome != UpsertOutcome::Added) throw std::runtime_error("fixture story not added: " + s.slug);
    }
    writer->finish();
  }
  return openStoryStore(path, options);
}

std::string appPercentDecode(const std::string& text) {
  auto hex = [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) ? (std::isdigit(static_cast<unsigned char>(c))
                                                               ? c - '0'
                                                               : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10)
                                                        : -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Decodes only when two hex digits follow; otherwise the "%" is kept as it stands, as in "56%
    // of".
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      // Steps past both digits, so a decoded "%" is not decoded a second time: "%2541" becomes
      // "%41" and stays that.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool parseLikeTheApp(const std::string& text, pugi::xml_document& doc) {
  std::string decoded = appPercentDecode(text);
  // load_buffer makes its own copy, so the document stays valid after `decoded` is gone.
  return static_cast<bool>(doc.load_buffer(decoded.data(), decoded.size()));
}

std::string appEscape(const std::string& value) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  // Bytes are taken as unsigned because a negative value would break both isalnum and the digit
  // lookup. ":" is 0x3a, so the high half picks "3" and the low half "a", giving "%3a".
  for (unsigned char c : value) {
    if (std::isalnum(c) && c < 0x80) {
      out += static_cast<char>(c);
    } else if (c == '_') {
      out += '_';
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// Looks for a known name anywhere within each description. The first category with a match
// decides, and the result counts from 1, so "science" gives 2; 0 means nothing matched.
int appCategoryOf(pugi::xml_node item) {
  static constexpr std::array<std::string_view, 5> names = {"news", "science", "patient", "resources", "jobs"};
  for (auto c : item.child("dodid:categories").children("dodid:category")) {
    std::string_view d = c.child_value("dodid:description");
    for (size_t i = 0; i < names.size(); ++i)
      if (d.find(names[i]) != std::string_view::npos) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Works as appCategoryOf does. Within one description the order of the names decides, so a text
// with both "youtube" and "web" gives 3.
int appMediaTypeOf(pugi::xml_node item) {
  static constexpr std::array<std::string_view, 5> names = {"podcasts", "blogs", "youtube", "twitter", "web"};
  for (auto d : item.child("dodid:mediatype").children("dodid:description")) {
    std::string_view text = d.child_value();
    for (size_t i = 0; i < names.size(); ++i)
      if (text.find(names[i]) != std::string_view::npos) return static_cast<int>(i) + 1;
  }
  return 0;
}

ServedIndex::ServedIndex(const StoryStore& store, ServiceOptions options) {
  options.host = "127.0.0.1";
  // Port 0 lets the system choose a free port, so tests running side by side do not collide;
  // bind() returns the one it got.
  options.port = 0;
  options.log = [this](std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  };
  service_ = std::make_unique<SearchService>(store, std::move(options));
  // Bound before the thread starts, so the port is known once the constructor returns and a
  // failure can be thrown to the caller.
  port_ = service_->bind();
  if (port_ <= 0) throw std::runtime_error("cannot bind a test port");
  thread_ = std::thread([this] { service_->run(); });
}

ServedIndex::~ServedIndex() {
  // run() has to be told to stop before the join, which would otherwise wait on it. The join in
  // turn keeps the mutex and the lines alive until the service has logged its last.
  service_->stop();
  thread_.join();
}

std::vector<std::string> ServedIndex::logLines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::optional<std::string> ServedStore::start(StoreKind kind, const std::vector<StoryInput>& stories) {
  if (auto why = storeUnavailable(kind)) return why;
  location = newStoreLocation(kind, dir);
  store = buildIndex(location, stories);
  // The service is given a reference to the store, so the store has to exist first and must not be
  // replaced while it is being served.
  served.emplace(*store);
  port = served->port();
  return std::nullopt;
}

HttpAnswer httpGet(int port, const std::string& target) {
  // The target goes out exactly as given, so callers escape it themselves and can send broken
  // escapes on purpose.
  return rawRequest(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nConnection: close\r\n\r\n");
}

// Returns -1 on failure; otherwise the caller owns the descriptor and closes it.
int connectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

HttpAnswer rawRequest(int port, const std::string& request) {
  HttpAnswer answer;
  const int fd = connectLoopback(port);
  if (fd < 0) return answer;
  for (size_t sent = 0; sent < request.size();) {
    ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    // Goes on to read even after a failed send, since the service may have refused an oversized
    // request and closed before taking all of it.
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  // Reads until the connection closes or the body its Content-Length announces is in.
  std::string raw;
  char buf[16384];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    raw.append(buf, static_cast<size_t>(n));
    size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    std::string head = raw.substr(0, end);
    for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t cl = head.find("\r\ncontent-length:");
    // Header names ignore case, hence the lowered copy. The 17 is the length of
    // "\r\ncontent-length:". With the head ending at 100 and a length of 50, reading stops at 154
    // bytes, the 4 being the blank line.
    if (cl != std::string::npos && raw.size() >= end + 4 + std::stoul(head.substr(cl + 17))) break;
  }
  ::close(fd);
  size_t headEnd = raw.find("\r\n\r\n");
  // A reply that is cut short or is not HTTP returns the answer as it was created, the same as a
  // failed connection.
  if (raw.rfind("HTTP/1.", 0) != 0 || headEnd == std::string::npos) return answer;
  answer.status = std::atoi(raw.c_str() + 9);
  std::string head = raw.substr(0, headEnd);
  answer.body = raw.substr(headEnd + 4);
  std::istringstream lines(head);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("Location: ", 0) == 0) answer.location = line.substr(10);
  }
  return answer;
}

}  // namespace orvena::server::testing
