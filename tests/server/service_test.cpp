// The service over loopback, read the way the app reads it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <regex>
#include <thread>

#include "server/searchService.h"
#include "testSupport.h"

namespace orvena::server {
namespace {

using testing::appEscape;
using testing::httpGet;
using testing::story;

// The corpus publishes its stories between T0 + 100 and T0 + 600, which lies inside the window
// from 2000 to 2100 that appQuery asks for, so no story drops out by date.
constexpr std::int64_t T0 = 1'780'000'000;

// The commas are already written as "%2c" because appQuery adds both lists unescaped; passing them
// through appEscape would turn each "%" into "%25".
const std::string kAllCategories = "news%2cscience%2cpatient%2cresources%2cjobs";
const std::string kAllMedia = "podcasts%2cblogs%2cyoutube%2ctwitter%2cweb";

// Several tests count on these exact texts. The words "monoclonal antibody" or their plural stand
// in one story's title, one's description and one's content, which gives the ranking test its
// order. "Asthma" occurs in three stories, and the six stories together use each category and each
// media type at least once. A story added here changes the expected counts of 6 and 3.
std::vector<StoryInput> corpus() {
  return {
      story("mab-title", "Monoclonal antibodies cut asthma attacks", "A phase 3 readout.",
            "<p>The study enrolled adults.</p>", Category::News, MediaType::Web, T0 + 100),
      story("mab-description", "Asthma readout", "A monoclonal antibody met its goal.", "<p>Details.</p>",
            Category::Science, MediaType::Blogs, T0 + 200),
      story("mab-content", "Weekly roundup", "Notes from the week.",
            "<p>One item: a <b>monoclonal antibody</b> for migraine.</p>", Category::Resources, MediaType::Podcasts,
            T0 + 300),
      story("patient-video", "Living with asthma", "A patient explains her treatment.", "<p>Transcript.</p>",
            Category::Patient, MediaType::Youtube, T0 + 400),
      story("percent", "56% of patients respond", "Rates of 78% & more.", "<p>Rates of <b>78%</b> &amp; more.</p>",
            Category::Jobs, MediaType::Twitter, T0 + 500),
      story("multi-agent", "Multi-agent systems plan trials", "Software agents schedule visits.",
            "<p>Several agents share the work.</p>", Category::Science, MediaType::Web, T0 + 600),
  };
}

// The app's request for one keyword over all categories and media types, the window open.
std::string appQuery(const std::string& keyword) {
  std::string q = "/search/single/entry/?number_of_results=20&ordering=mostrelevant";
  // An empty keyword leaves "qa" out of the request altogether, and the tests then expect the
  // whole corpus back.
  if (!keyword.empty()) q += "&qa=" + appEscape(keyword);
  // The dates carry unpadded fields such as "2000-1-1" and "0:0:0", so every search made through
  // here also checks that the service accepts them.
  return q + "&categories=" + kAllCategories + "&mediatypes=" + kAllMedia + "&date_from=" + appEscape("2000-1-1T00:00:00") +
         "&date_to=" + appEscape("2100-1-1T0:0:0");
}

// Formats in the time zone of this process. The service runs on a thread of the same process, so
// both sides of a comparison use the same zone whatever the machine is set to.
std::string localStamp(std::int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

// Each test runs once per store kind, against a store and a service built anew in SetUp, so
// nothing one test does to the index reaches the next. ServedStore supplies `location`, `store`,
// `served` and `port`.
class ServerServiceTest : public ::testing::TestWithParam<testing::StoreKind>, protected testing::ServedStore {
 protected:
  void SetUp() override {
    // A returned reason means this kind of store cannot be used here. Skipping inside SetUp also
    // keeps the test body from running, which is why the bodies use `store` and `served` without
    // checking them.
    if (auto why = start(GetParam(), corpus())) GTEST_SKIP() << *why;
  }

  // Uses EXPECT because the ASSERT macros need a function returning void. After a failure the
  // caller still gets a document; looking up children in an empty one yields null nodes, not a
  // crash.
  pugi::xml_document get(const std::string& target) {
    auto a = httpGet(port, target);
    EXPECT_EQ(a.status, 200) << target << "\n" << a.body;
    pugi::xml_document doc;
    EXPECT_TRUE(testing::parseLikeTheApp(a.body, doc)) << target << "\n" << a.body;
    return doc;
  }
};

INSTANTIATE_TEST_SUITE_P(Stores, ServerServiceTest, ::testing::ValuesIn(testing::kStoreKinds),
                         [](const auto& info) { return testing::storeKindName(info.param); });

TEST_P(ServerServiceTest, ResultsDocumentAsTheAppReadsIt) {
  // The keyword differs from the corpus in case and number: two of the three expected stories hold
  // only the singular "monoclonal antibody", so this search also depends on word forms being
  // matched.
  auto a = httpGet(port, appQuery("Monoclonal Antibodies"));
  ASSERT_EQ(a.status, 200);
  pugi::xml_document doc;
  ASSERT_TRUE(testing::parseLikeTheApp(a.body, doc));
  pugi::xml_node root = doc.document_element();
  EXPECT_STREQ(root.name(), "rss");
  EXPECT_TRUE(root.attribute("xmlns:atom"));
  EXPECT_TRUE(root.attribute("xmlns:dodid"));
  pugi::xml_node channel = root.child("channel");
  ASSERT_TRUE(channel);

  // Compared as a whole vector below, so a child that is missing, added or out of order fails the
  // test.
  const std::vector<std::string> itemChildren = {"title",        "description",   "link",
                                                 "guid",         "atom:updated",  "dodid:qascore",
                                                 "dodid:shorturl", "dodid:categories", "dodid:mediatype"};
  std::vector<std::string> guids;
  // Starts above the highest score allowed, 1.0, so the first item passes the check for descending
  // scores.
  double lastScore = 2.0;
  for (auto item : channel.children("item")) {
    std::vector<std::string> names;
    for (auto c : item.children()) names.emplace_back(c.name());
    // Then the keywords it matched, in a namespace of their own that the app's old readers skip.
    ASSERT_FALSE(names.empty());
    // The extra element has to come last; it is taken off so that the rest can be compared with
    // the app's own list.
    EXPECT_EQ(names.back(), "why:matched");
    names.pop_back();
    EXPECT_EQ(names, itemChildren);
    auto category = item.child("dodid:categories").child("dodid:category");
    ASSERT_TRUE(category);
    EXPECT_TRUE(category.child("dodid:description"));
    EXPECT_TRUE(item.child("dodid:mediatype").child("dodid:description"));

    std::string guid = item.child_value("guid");
    guids.push_back(guid);
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    ASSERT_EQ(guid.rfind(served->base() + "/story/", 0), 0u) << guid;
    // The 7 is the length of "/story/"; what follows the base address and those characters is the
    // slug, which fetches the stored story to compare with.
    auto s = store->storyBySlug(guid.substr(served->base().size() + 7));
    ASSERT_TRUE(s) << guid;
    EXPECT_EQ(item.child_value("title"), s->title);
    EXPECT_EQ(item.child_value("description"), s->description);
    EXPECT_EQ(item.child_value("link"), s->link);
    EXPECT_EQ(item.child_value("atom:updated"), localStamp(s->published));
    EXPECT_EQ(item.child_value("dodid:shorturl"), served->base() + "/s/" + s->shortCode);
    // Filed by the app's own rules under the story's category and media type.
    EXPECT_EQ(testing::appCategoryOf(item), static_cast<int>(s->category));
    // The app's rules number the types from 1 in the order of their list and give 0 for no match,
    // so the values of the enum have to keep that same numbering.
    EXPECT_EQ(testing::appMediaTypeOf(item), static_cast<int>(s->mediaType));
    double score = std::stod(item.child_value("dodid:qascore"));
    EXPECT_GE(score, 0.0);
    EXPECT_LE(score, 1.0);
    EXPECT_LE(score, lastScore);
    lastScore = score;
  }
  // Title match first, then description, then content. Comparing the full list also shows that no
  // other story matched and none came twice.
  EXPECT_EQ(guids, (std::vector<std::string>{served->base() + "/story/mab-title", served->base() + "/story/mab-description",
                                             served->base() + "/story/mab-content"}));
}

TEST_P(ServerServiceTest, EveryCategoryAndMediaTypeIsFiledRight) {
  auto doc = get(appQuery(""));
  int items = 0;
  for (auto item : doc.document_element().child("channel").children("item")) {
    std::string guid = item.child_value("guid");
    // Takes everything after the last slash of the guid, which is the slug.
    auto s = store->storyBySlug(guid.substr(guid.rfind('/') + 1));
    ASSERT_TRUE(s);
    EXPECT_EQ(testing::appCategoryOf(item), static_cast<int>(s->category)) << guid;
    EXPECT_EQ(testing::appMediaTypeOf(item), static_cast<int>(s->mediaType)) << guid;
    ++items;
  }
  // Without this count the test would pass on an empty channel, since the loop would check
  // nothing.
  EXPECT_EQ(items, 6);
}

TEST_P(ServerServiceTest, PercentSignsSurviveTheAppsDecoding) {
  // The raw body is examined before any decoding. In these texts a bare "%" is followed by a space
  // or a tag, which the app's decoder leaves alone, so the parsed title would look right even
  // without the escaping.
  auto a = httpGet(port, appQuery("patients respond"));
  ASSERT_EQ(a.status, 200);
  // Every "%" goes out as "%25".
  for (size_t at = a.body.find('%'); at != std::string::npos; at = a.body.find('%', at + 1))
    EXPECT_EQ(a.body.compare(at, 3, "%25"), 0) << a.body.substr(at, 10);
  pugi::xml_document doc;
  ASSERT_TRUE(testing::parseLikeTheApp(a.body, doc));
  auto item = doc.document_element().child("channel").child("item");
  // The title travels as "56%25 of patients respond" and one round of decoding brings back "56%".
  EXPECT_STREQ(item.child_value("title"), "56% of patients respond");
  EXPECT_STREQ(item.child_value("description"), "Rates of 78% & more.");
}

TEST_P(ServerServiceTest, StoryDocuments) {
  auto doc = get("/story/percent");
  auto channel = doc.document_element().child("channel");
  ASSERT_TRUE(channel);
  auto item = channel.child("item");
  ASSERT_TRUE(item);
  // The story was stored with the markup "<p>Rates of <b>78%</b> &amp; more.</p>"; the document
  // has to carry it as plain text, with tags gone and the entity resolved.
  EXPECT_STREQ(item.child_value("dodid:content"), "Rates of 78% & more.");
  EXPECT_STREQ(item.child_value("description"), "Rates of 78% & more.");
  EXPECT_STREQ(item.child_value("guid"), (served->base() + "/story/percent").c_str());

  // The guid of every result answers its story.
  auto results = get(appQuery("asthma"));
  int n = 0;
  for (auto it : results.document_element().child("channel").children("item")) {
    std::string guid = it.child_value("guid");
    // Cutting off the base address leaves the path, such as "/story/mab-title", which is requested
    // from the same service.
    auto story = get(guid.substr(served->base().size()));
    EXPECT_TRUE(story.document_element().child("channel").child("item").child("dodid:content")) << guid;
    ++n;
  }
  EXPECT_EQ(n, 3);
}

TEST_P(ServerServiceTest, ShortLinksRedirect) {
  auto s = store->storyBySlug("mab-title");
  auto a = httpGet(port, "/s/" + s->shortCode);
  EXPECT_EQ(a.status, 302);
  // The target is the link that story() derives from the slug. httpGet does not follow redirects,
  // so nothing is fetched from that host.
  EXPECT_EQ(a.location, "https://news.example/mab-title");
}

TEST_P(ServerServiceTest, UnknownThingsAre404) {
  // Besides plain unknown names these are near misses: a path that merely begins like the search
  // entry, a story path with a further segment, an empty slug, and "%2e%2e%2f", which decodes to
  // "../".
  for (const char* target : {"/story/missing", "/story/", "/story/mab-title/more", "/s/missing", "/nope",
                             "/search/single/entrypoint", "/search/single/", "/story/%2e%2e%2fetc"}) {
    auto a = httpGet(port, target);
    EXPECT_EQ(a.status, 404) << target;
    EXPECT_FALSE(a.body.empty()) << target;
  }
}

// Whatever the keywords hold, the answer is a well-formed results document, and the index
// stays as it was.
TEST_P(ServerServiceTest, HostileKeywords) {
  // Taken before the first request and compared at the end, so a change that leaves the story
  // count alone is noticed too.
  std::string before = testing::storeSnapshot(location);
  // Grows by "antibody" and the current length, as in "antibody 0 antibody 11 antibody 23", so it
  // holds many different words, while the 2048 letters "x" below form a single long one.
  std::string longKeyword;
  while (longKeyword.size() < 2048) longKeyword += "antibody " + std::to_string(longKeyword.size()) + " ";
  // Mixes search operators, unbalanced quotes and brackets, SQL, markup, percent signs and bytes
  // that are not valid UTF-8. The string with a NUL is given its length of 8, since otherwise it
  // would end at the NUL.
  std::vector<std::string> keywords = {"multi-agent", "who's", "C++", "\"unbalanced", "AND", "NEAR(a b",
                                       "'); DROP TABLE stories;--", "", longKeyword, std::string(2048, 'x'),
                                       "title:asthma", "asthma*", "^asthma", "a OR b", "NOT asthma", "(", ")",
                                       "\"\"", "%", "%25", "\xff\xfe", std::string("nul\0byte", 8), "\xe2\x80\x94",
                                       "<script>", "]]>", "&amp;"};
  for (const auto& k : keywords) {
    // Each keyword is tried in all three keyword parameters, with the category and media type
    // lists present but empty.
    for (const char* key : {"qa", "qb", "qc"}) {
      std::string target = std::string("/search/single/entry/?number_of_results=20&ordering=mostrelevant&") + key +
                           "=" + appEscape(k) + "&categories=&mediatypes=";
      auto a = httpGet(port, target);
      ASSERT_EQ(a.status, 200) << k;
      pugi::xml_document doc;
      ASSERT_TRUE(testing::parseLikeTheApp(a.body, doc)) << k;
      EXPECT_TRUE(doc.document_element().child("channel")) << k;
    }
  }
  auto multi = get(appQuery("multi-agent"));
  EXPECT_STREQ(multi.document_element().child("channel").child("item").child_value("guid"),
               (served->base() + "/story/multi-agent").c_str());
  // A null node means the channel has no item: the text is looked for as words and matches
  // nothing.
  EXPECT_EQ(get(appQuery("'); DROP TABLE stories;--")).document_element().child("channel").child("item"), pugi::xml_node());
  EXPECT_EQ(store->storyCount(), 6u);
  EXPECT_TRUE(store->storyBySlug("mab-title"));
  EXPECT_EQ(testing::storeSnapshot(location), before);
}

TEST_P(ServerServiceTest, MalformedRequests) {
  struct Case {
    std::string target;
    int status;
  };
  // With "qa=" in front, the query is three bytes longer than kMaxQueryBytes.
  std::string longQuery = "/search/single/entry/?qa=" + std::string(kMaxQueryBytes, 'a');
  // A number, date or ordering that cannot be read is refused: "%2d1" is -1, and the dates name a
  // month 13 and a February 29 in 2026, which is no leap year. A number that is merely too large,
  // unknown categories and broken percent escapes are tolerated, as is the entry path without its
  // final slash.
  const Case cases[] = {
      {"/search/single/entry/?number_of_results=abc", 400},
      {"/search/single/entry/?number_of_results=%2d1", 400},
      {"/search/single/entry/?date_from=2026%2d13%2d1T0%3a0%3a0", 400},
      {"/search/single/entry/?date_to=2026%2d2%2d29T0%3a0%3a0", 400},
      {"/search/single/entry/?date_to=tomorrow", 400},
      {"/search/single/entry/?ordering=random", 400},
      {longQuery, 414},
      {"/search/single/entry/?qa=" + std::string(7000, 'a'), 200},
      {"/search/single/entry/?number_of_results=99999999999999999999999", 200},
      {"/search/single/entry/?categories=%27%3bDROP&mediatypes=%00", 200},
      {"/search/single/entry/?qa=%zz%&%%%=1&&=&qb", 200},
      {"/search/single/entry", 200},
  };
  for (const auto& c : cases) {
    auto a = httpGet(port, c.target);
    EXPECT_EQ(a.status, c.status) << c.target.substr(0, 80);
    if (c.status == 400) {
      // One line saying why.
      ASSERT_FALSE(a.body.empty());
      // The first line break must be the last character of the body, so there is exactly one line
      // and it is terminated.
      EXPECT_EQ(a.body.find('\n'), a.body.size() - 1) << a.body;
    }
  }
}

TEST_P(ServerServiceTest, AddressesFollowTheHostTheClientUsed) {
  // Builds the request by hand because httpGet sets its own Host header. The guid in the answer
  // shows which address the service took as its base.
  auto ask = [&](const std::string& host) {
    auto a = testing::rawRequest(port, "GET /story/mab-title HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
    pugi::xml_document doc;
    EXPECT_TRUE(testing::parseLikeTheApp(a.body, doc)) << a.body;
    return std::string(doc.document_element().child("channel").child("item").child_value("guid"));
  };
  // The port is kept when the client named one, and none is added when it did not, as the next
  // case shows.
  EXPECT_EQ(ask("search.example:8642"), "http://search.example:8642/story/mab-title");
  EXPECT_EQ(ask("localhost"), "http://localhost/story/mab-title");
  // A Host header that could not stand in a URL gives way to the listening address.
  EXPECT_EQ(ask("evil\"><x y=\"1"), served->base() + "/story/mab-title");
  EXPECT_EQ(ask("a b"), served->base() + "/story/mab-title");
}

TEST_P(ServerServiceTest, OneLogLinePerRequest) {
  size_t before = served->logLines().size();
  // A line is written once its answer has gone out, so it may follow the answer a moment later,
  // and after the next request's line had that been sent at once: wait for each line in turn.
  auto lines = served->logLines();
  auto askAndWait = [&](const std::string& target) {
    // Counts from the lines seen so far, so a request is not sent until the line of the one before
    // has arrived and the order of the log is fixed.
    const size_t want = lines.size() + 1;
    httpGet(port, target);
    // Waits at most about five seconds, 500 rounds of 10 ms. If a line never comes, the count
    // asserted below fails instead of the test hanging.
    for (int i = 0; i < 500 && lines.size() < want; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      lines = served->logLines();
    }
  };
  askAndWait(appQuery("asthma"));
  askAndWait("/story/missing");
  askAndWait("/search/single/entry/?number_of_results=x");
  askAndWait("/search/single/entry/?qa=" + std::string(kMaxQueryBytes + 100, 'a'));
  ASSERT_EQ(lines.size(), before + 4);
  EXPECT_NE(lines[before].find("GET /search/single/entry/?number_of_results=20"), std::string::npos) << lines[before];
  EXPECT_NE(lines[before].find(" 200 "), std::string::npos) << lines[before];
  EXPECT_NE(lines[before + 1].find(" 404 "), std::string::npos) << lines[before + 1];
  EXPECT_NE(lines[before + 2].find(" 400 "), std::string::npos) << lines[before + 2];
  EXPECT_NE(lines[before + 3].find(" 414 "), std::string::npos) << lines[before + 3];
  for (const auto& l : lines) {
    EXPECT_EQ(l.find('\n'), std::string::npos);
    // The target refused with 414 is longer than kMaxQueryBytes on its own, so the logged line has
    // to be a shortened form of it.
    EXPECT_LT(l.size(), 1000u);
  }
}

TEST_P(ServerServiceTest, ConcurrentClientsGetTheSameAnswers) {
  std::vector<std::string> targets = {appQuery("Monoclonal Antibodies"), appQuery("asthma"), appQuery(""),
                                      "/story/percent", appQuery("multi-agent")};
  std::vector<std::string> expected;
  // The reference answers are fetched one after another before any client thread starts, so a
  // difference later comes from serving requests in parallel.
  for (const auto& t : targets) expected.push_back(httpGet(port, t).body);
  std::atomic<int> wrong{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c) {
    // `c` is captured by value because the loop goes on changing it while the threads run; the
    // vectors can be shared by reference since they are only read until the join.
    clients.emplace_back([&, c] {
      for (int i = 0; i < 25; ++i) {
        // Each client starts at another target, so different requests overlap: client 3 in its
        // round 4 asks for target 7 % 5 = 2.
        size_t k = static_cast<size_t>(c + i) % targets.size();
        auto a = httpGet(port, targets[k]);
        if (a.status != 200 || a.body != expected[k]) ++wrong;
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// True when the service closes the connection within `limit`.
bool closedWithin(int fd, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  char buf[4096];
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    // Polls in slices of 50 ms so that the deadline is looked at again even when the connection
    // stays quiet.
    if (::poll(&p, 1, 50) > 0) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      // Zero is an orderly close and a negative result an error such as a reset; both count as
      // closed. Bytes that arrive before that are thrown away.
      if (n <= 0) return true;
    }
  }
  return false;
}

TEST(ServerServiceTimeouts, SlowClientsAreDropped) {
  testing::TempDir dir;
  auto store = testing::buildIndex(dir.file("index.db"), corpus());
  ServiceOptions options;
  // Short so that the test is quick, while the waits of five seconds below leave ample room on a
  // slow machine.
  options.timeout = std::chrono::milliseconds(300);
  testing::ServedIndex served(*store, options);

  int silent = testing::connectLoopback(served.port());
  int halfway = testing::connectLoopback(served.port());
  ASSERT_GE(silent, 0);
  ASSERT_GE(halfway, 0);
  // Ends after a header line without the blank line that closes a head, so the service has to go
  // on waiting for the rest.
  std::string partial = "GET /search/single/entry/?qa=asthma HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  ASSERT_EQ(::send(halfway, partial.data(), partial.size(), MSG_NOSIGNAL), static_cast<ssize_t>(partial.size()));
  // Others are served meanwhile.
  EXPECT_EQ(httpGet(served.port(), "/story/mab-title").status, 200);
  EXPECT_TRUE(closedWithin(silent, std::chrono::seconds(5)));
  EXPECT_TRUE(closedWithin(halfway, std::chrono::seconds(5)));
  ::close(silent);
  ::close(halfway);
  // Asked again after both connections were dropped, to show that cutting them off did not disturb
  // the service.
  EXPECT_EQ(httpGet(served.port(), "/story/mab-title").status, 200);
}

// Sends all of text; false once the service has closed the connection.
bool sendAll(int fd, const std::string& text) {
  for (size_t sent = 0; sent < text.size();) {
    // A send may take only part of the text, hence the offset. MSG_NOSIGNAL turns a write to a
    // closed connection into an error return; without it SIGPIPE could end the whole test program.
    ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// What the connection receives until the service closes it, or `limit` passes.
std::string readUntilClosed(int fd, std::chrono::milliseconds limit) {
  std::string raw;
  auto until = std::chrono::steady_clock::now() + limit;
  char buf[16384];
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    // A poll without data only leads back to the check of the deadline, so the function returns
    // what it has once the limit passes.
    if (::poll(&p, 1, 20) <= 0) continue;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    raw.append(buf, static_cast<size_t>(n));
  }
  return raw;
}

// Resident memory of this process, which holds both the service and the test's clients. A line
// like "VmRSS: 2048 kB" gives 2048 * 1024 = 2097152 bytes; stoul skips the leading blanks and
// stops at the unit. The result is 0 when there is no such line.
std::size_t residentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
  return 0;
}

TEST_P(ServerServiceTest, PipelinedRequestsAreAnsweredInOrder) {
  // Repeated slugs and two unknown ones are mixed in, so an answer that is lost, swapped or merged
  // with its neighbour changes the sequence.
  const std::vector<std::string> slugs = {"mab-title", "percent", "missing", "multi-agent", "patient-video",
                                          "mab-content", "percent", "mab-description", "nope", "mab-title"};
  std::string requests;
  // Only the last request asks for the connection to be closed. The service therefore has to keep
  // it open through the first nine, and its close after the tenth ends readUntilClosed.
  for (size_t i = 0; i < slugs.size(); ++i)
    requests += "GET /story/" + slugs[i] + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                (i + 1 == slugs.size() ? "Connection: close\r\n" : "") + "\r\n";
  int fd = testing::connectLoopback(port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(sendAll(fd, requests));  // all ten in one write
  auto started = std::chrono::steady_clock::now();
  std::string raw = readUntilClosed(fd, std::chrono::seconds(20));
  auto took = std::chrono::steady_clock::now() - started;
  ::close(fd);
  std::vector<std::string> seen;
  for (size_t at = raw.find("HTTP/1.1 "); at != std::string::npos; at = raw.find("HTTP/1.1 ", at + 1)) {
    const int status = std::atoi(raw.c_str() + at + 9);
    // Finds the next guid at or after this answer's status line. A 404 has none, so the search may
    // land in a later answer, and the comparison with `next` below rules that out. For the last
    // answer `next` is npos, which any position found is smaller than.
    const size_t guid = raw.find("/story/", raw.find("<guid", at));
    const size_t next = raw.find("HTTP/1.1 ", at + 1);
    if (status == 200 && guid < next) seen.push_back(raw.substr(guid + 7, raw.find('<', guid) - guid - 7));
    else seen.push_back(std::to_string(status));
  }
  std::vector<std::string> want;
  for (const auto& slug : slugs) want.push_back(slug == "missing" || slug == "nope" ? "404" : slug);
  EXPECT_EQ(seen, want);
  // Well inside the five seconds a connection may stay idle: nothing waited for a time-out.
  EXPECT_LT(took, std::chrono::seconds(4));
}

TEST_P(ServerServiceTest, AnOversizedRequestHeadIs431AndItsMemoryComesBack) {
  // One header of 17 KB is refused and one of 15 KB further down is accepted, so the cap has to
  // lie between the two.
  auto a = testing::rawRequest(port, "GET /story/mab-title HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " +
                                         std::string(17 * 1024, 'a') + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(a.status, 431);
  std::string manyLines = "GET / HTTP/1.1\r\n";
  // Each line is tiny, but together with the request line they come to 20906 bytes, more than the
  // 17 KB already refused above.
  for (int i = 0; i < 2000; ++i) manyLines += "X-" + std::to_string(i) + ": v\r\n";
  EXPECT_EQ(testing::rawRequest(port, manyLines + "\r\n").status, 431);  // the cap is on the whole head
  EXPECT_EQ(testing::rawRequest(port, "GET /story/mab-title HTTP/1.1\r\nX-Pad: " + std::string(15 * 1024, 'a') +
                                          "\r\nConnection: close\r\n\r\n").status,
            200);  // under the cap

  // Eight clients each pour 128 MB of header into one request.
  const size_t before = residentBytes();
  std::vector<std::thread> clients;
  std::atomic<size_t> accepted{0};
  for (int c = 0; c < 8; ++c)
    clients.emplace_back([&] {
      int fd = testing::connectLoopback(port);
      if (fd < 0) return;
      std::string chunk = "GET / HTTP/1.1\r\nX-Flood: ";
      chunk += std::string(1 << 20, 'f');
      // Ends after 128 chunks of about 1 MB or at the first failed send, whichever comes first.
      // Only the first chunk carries the request line; the later ones are filler that continues
      // the same header without a line break.
      for (int i = 0; i < 128 && sendAll(fd, chunk); ++i) {
        accepted += chunk.size();
        chunk.assign(1 << 20, 'f');
      }
      ::close(fd);
    });
  for (auto& t : clients) t.join();
  // The bound is for all clients together: 8 << 24 is 128 MB, so 16 MB each on average, out of the
  // 1 GB they would send in total.
  EXPECT_LT(accepted.load(), size_t(8) << 24);  // each was cut off long before its 128 MB
  // Allows 64 MB of growth, which also has to cover the chunks the clients themselves allocated in
  // this process.
  EXPECT_LT(residentBytes(), before + (size_t(64) << 20));
  EXPECT_EQ(httpGet(port, "/story/mab-title").status, 200);
}

// A client that keeps sending a header line now and then never finishes its request head:
// the deadline is for the whole head, not for each read.
TEST(ServerServiceTimeouts, ATrickledRequestHeadIsCutAtItsDeadline) {
  testing::TempDir dir;
  auto store = testing::buildIndex(dir.file("index.db"), corpus());
  ServiceOptions options;
  options.timeout = std::chrono::milliseconds(500);
  testing::ServedIndex served(*store, options);
  int fd = testing::connectLoopback(served.port());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(sendAll(fd, "GET /story/mab-title HTTP/1.1\r\n"));
  auto started = std::chrono::steady_clock::now();
  bool closed = false;
  for (int i = 0; i < 60 && !closed; ++i) {
    // Waits up to 100 ms for a close and otherwise sends one more line, so data keeps arriving
    // well within the 500 ms time-out. A timer restarted by each read would let this run through
    // all 60 rounds, about six seconds, and miss the limit of three below. A failed send counts as
    // closed too.
    closed = closedWithin(fd, std::chrono::milliseconds(100)) || !sendAll(fd, "X-Line: " + std::to_string(i) + "\r\n");
  }
  ::close(fd);
  EXPECT_TRUE(closed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

// More slow clients than there are threads: each holds a connection open with half a
// request head, and everyone else is still answered.
TEST(ServerServiceTimeouts, SlowClientsCannotStarveTheOthers) {
  testing::TempDir dir;
  auto store = testing::buildIndex(dir.file("index.db"), corpus());
  ServiceOptions options;
  options.threads = 4;
  // Long enough that the slow clients are meant to stay connected throughout; the others must be
  // answered while the connections are held, not because they were dropped.
  options.timeout = std::chrono::seconds(30);
  testing::ServedIndex served(*store, options);
  std::vector<int> slow;
  for (int i = 0; i < 1000; ++i) {
    int fd = testing::connectLoopback(served.port());
    // Both ends of each connection live in this process, so the test needs more than 2000 file
    // descriptors at once.
    ASSERT_GE(fd, 0) << i;
    ASSERT_TRUE(sendAll(fd, "GET /story/mab-title HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    slow.push_back(fd);
  }
  for (int round = 0; round < 3; ++round) {
    // Another header line without the closing blank line: every slow connection becomes readable
    // again and gives the service work, yet none of the requests is complete.
    for (int fd : slow) EXPECT_TRUE(sendAll(fd, "X-Still: here\r\n"));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(httpGet(served.port(), appQuery("asthma")).status, 200);
  }
  // The slow clients are still served once they finish their heads.
  for (size_t i = 0; i < slow.size(); i += 100) {
    // The blank line completes the head at last. Every hundredth client is tried, ten in all.
    ASSERT_TRUE(sendAll(slow[i], "Connection: close\r\n\r\n"));
    EXPECT_EQ(readUntilClosed(slow[i], std::chrono::seconds(10)).rfind("HTTP/1.1 200", 0), 0u) << i;
  }
  for (int fd : slow) ::close(fd);
}

}  // namespace
}  // namespace orvena::server
