#pragma once
// Helpers of the search service tests: scratch folders, small indexes, a served index and
// the app's way of reading a response.
#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "server/searchService.h"
#include "server/stores.h"

namespace orvena::server::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

// A story for a fixture; its guid and link derive from the slug.
StoryInput story(const std::string& slug, const std::string& title, const std::string& description,
                 const std::string& content, Category category = Category::News,
                 MediaType media = MediaType::Web, std::int64_t published = 1'780'000'000);

// The two stores, which pass the same tests.
enum class StoreKind { Sqlite, Postgresql };
inline const StoreKind kStoreKinds[] = {StoreKind::Sqlite, StoreKind::Postgresql};
std::string storeKindName(StoreKind kind);
// For GoogleTest's names of the cases.
inline void PrintTo(StoreKind kind, std::ostream* os) { *os << storeKindName(kind); }

// Why that store cannot be had here (PostgreSQL is not installed), for GTEST_SKIP; or none.
std::optional<std::string> storeUnavailable(StoreKind kind);

// A new, empty place for a store: a file in the folder, or a new database on the tests' own
// PostgreSQL server.
std::string newStoreLocation(StoreKind kind, const TempDir& dir, const std::string& name = "index.db");

// What a store holds, to tell whether anything changed it: the file's bytes, or a digest of
// the tables.
std::string storeSnapshot(const std::string& location);

// Writes the stories into a new store at the location (a file or a PostgreSQL URI) and opens
// it for serving.
std::unique_ptr<StoryStore> buildIndex(const std::string& location, const std::vector<StoryInput>& stories,
                                       const SqliteStoreOptions& options = {});

// The app's reading of a response: every "%" with two hex digits becomes its byte ("+" stays),
// then the text is parsed as XML. Empty document when it does not parse.
std::string appPercentDecode(const std::string& text);
bool parseLikeTheApp(const std::string& text, pugi::xml_document& doc);

// The app's escaping of a query value: letters, digits and "_" pass, every other byte is
// "%" and two lower-case hex digits.
std::string appEscape(const std::string& value);

// The category and media type the app files an item under (0 when none), by its rules:
// the first dodid:category whose description contains a lower-case name, names tested in
// enumeration order.
int appCategoryOf(pugi::xml_node item);
int appMediaTypeOf(pugi::xml_node item);

// A service on an ephemeral loopback port, serving on its own thread until destroyed.
class ServedIndex {
 public:
  explicit ServedIndex(const StoryStore& store, ServiceOptions options = {});
  ~ServedIndex();
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> logLines() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::unique_ptr<SearchService> service_;
  std::thread thread_;
  int port_ = -1;
};

// A store of one kind holding the stories and served on a loopback port: what the service's
// tests start from.
struct ServedStore {
  // Why that kind cannot be had here (for GTEST_SKIP), or none once it serves.
  std::optional<std::string> start(StoreKind kind, const std::vector<StoryInput>& stories);

  TempDir dir;
  std::string location;
  std::unique_ptr<StoryStore> store;
  std::optional<ServedIndex> served;
  int port = -1;
};

struct HttpAnswer {
  int status = 0;  // 0: no answer
  std::string body;
  std::string location;
};
HttpAnswer httpGet(int port, const std::string& target);
// A connected socket to 127.0.0.1:port, or -1.
int connectLoopback(int port);
// Sends the request text as it is and reads the answer until the connection closes.
HttpAnswer rawRequest(int port, const std::string& request);

}  // namespace orvena::server::testing
