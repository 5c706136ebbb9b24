// Feed files into the index: RSS, Atom and JSON lines, duplicates, re-ingest and manifests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>

#include "server/ingest.h"
#include "server/localTime.h"
#include "server/sqliteIndex.h"
#include "testSupport.h"

namespace orvena::server {
namespace {

using namespace std::chrono;

const std::string kFixtures = ORVENA_SERVER_FIXTURES;

std::int64_t utc(year_month_day d, int h, int m) {
  return sys_days{d}.time_since_epoch().count() * 86400LL + h * 3600 + m * 60;
}

// Local time is UTC here, so the expected dates read plainly.
class ServerIngestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    savedTz_ = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    if (savedTz_) setenv("TZ", savedTz_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

  std::string manifest(const std::string& text) {
    std::string path = dir.file("manifest.json");
    testing::writeFile(path, text);
    return path;
  }

  IngestSummary run(const std::vector<FeedSource>& sources, std::string* log = nullptr) {
    auto writer = openSqliteWriter(dir.file("index.db"), now);
    std::ostringstream out;
    IngestSummary s = ingest(*writer, sources, now, out);
    if (log) *log = out.str();
    return s;
  }

  std::optional<Story> stored(const std::string& keyword) {
    auto store = openSqliteStore(dir.file("index.db"));
    SearchRequest r;
    r.keywords = {keyword};
    auto hits = store->search(r);
    if (hits.size() != 1) return std::nullopt;
    return store->storyBySlug(hits[0].story.slug);
  }

  const std::int64_t now = utc(2026y / 12 / 23, 10, 0);
  testing::TempDir dir;

 private:
  std::optional<std::string> savedTz_;
};

TEST_F(ServerIngestTest, RssAtomAndJsonLinesWithDuplicates) {
  auto sources = readManifest(manifest(R"({"sources": [
      {"file": ")" + kFixtures + R"(/pharma.rss", "mediatype": "blogs"},
      {"file": ")" + kFixtures + R"(/journal.atom", "mediatype": "podcasts"},
      {"file": ")" + kFixtures + R"(/corpus.jsonl"}]})"));
  std::string log;
  IngestSummary s = run(sources, &log);
  EXPECT_EQ(s.added, 8);
  EXPECT_EQ(s.updated, 0);
  EXPECT_EQ(s.skipped, 13);
  EXPECT_EQ(s.unreadableSources, 0);
  EXPECT_EQ(s.skipReasons["repeats the guid of an earlier item"], 2);
  EXPECT_EQ(s.skipReasons["repeats the link of an earlier item"], 1);
  EXPECT_EQ(s.skipReasons["no link"], 2);
  EXPECT_EQ(s.skipReasons["not valid JSON"], 1);
  EXPECT_NE(log.find("pharma.rss (RSS): 9 items: 4 added, 0 updated, 0 unchanged, 5 skipped"), std::string::npos) << log;
  EXPECT_NE(log.find("journal.atom (Atom): 4 items: 2 added"), std::string::npos) << log;
  EXPECT_NE(log.find("skipped line 5: unknown category \"gossip\""), std::string::npos) << log;
  EXPECT_NE(log.find("summary: 8 added, 0 updated, 0 unchanged, 13 skipped"), std::string::npos) << log;

  // RSS: plain summary from the HTML description, the markup kept in the content, the
  // category from the item and the media type from the manifest.
  auto prices = stored("converge");
  ASSERT_TRUE(prices);
  EXPECT_EQ(prices->title, "Biosimilar & originator prices converge");
  EXPECT_EQ(prices->description, "Prices fall 12%.");
  EXPECT_EQ(prices->content, "<p>Prices <b>fall</b> 12%.</p><p>Tenders drive the change.</p>");
  EXPECT_EQ(prices->link, "https://ledger.example/prices");
  EXPECT_EQ(prices->category, Category::Science);
  EXPECT_EQ(prices->mediaType, MediaType::Blogs);
  EXPECT_EQ(prices->published, utc(2025y / 6 / 10, 4, 0));

  auto job = stored("formulation");
  ASSERT_TRUE(job);
  EXPECT_EQ(job->category, Category::Jobs);  // "Careers"
  EXPECT_EQ(job->mediaType, MediaType::Blogs);
  EXPECT_EQ(job->published, utc(2025y / 6 / 11, 8, 30));

  auto fullText = stored("starts");
  ASSERT_TRUE(fullText);
  EXPECT_EQ(fullText->description, "Only a full text, which starts like this.");

  auto patients = stored("regulator");
  ASSERT_TRUE(patients);
  EXPECT_EQ(patients->link, "https://ledger.example/patients");
  EXPECT_EQ(patients->category, Category::Patient);
  EXPECT_EQ(patients->published, utc(2025y / 6 / 11, 8, 0));

  // Atom: html and xhtml text constructs, the alternate link, the published date.
  auto gene = stored("durable");
  ASSERT_TRUE(gene);
  EXPECT_EQ(gene->title, "Gene therapy effect proves durable");
  EXPECT_EQ(gene->description, "Five-year follow-up data.");
  EXPECT_EQ(gene->content, "<p>Expression held for <b>five years</b>.</p>");
  EXPECT_EQ(gene->link, "https://journal.example/gene-durable");
  EXPECT_EQ(gene->category, Category::News);
  EXPECT_EQ(gene->mediaType, MediaType::Podcasts);
  EXPECT_EQ(gene->published, utc(2025y / 6 / 10, 4, 0));

  auto slots = stored("booked");
  ASSERT_TRUE(slots);
  EXPECT_EQ(slots->title, "Cell therapy slots guide");
  EXPECT_EQ(slots->description, "How manufacturing slots are booked.");
  EXPECT_EQ(slots->link, "https://journal.example/cell-slots");
  EXPECT_EQ(slots->category, Category::Resources);
  EXPECT_EQ(slots->published, utc(2025y / 6 / 11, 12, 0));

  // JSON lines: dated relative to the day of the ingest; a time still to come today moves
  // to the day before.
  auto dated = openSqliteStore(dir.file("index.db"))->storyBySlug("jsonl-dated");
  ASSERT_TRUE(dated);
  EXPECT_EQ(dated->published, utc(2026y / 12 / 20, 9, 15));
  EXPECT_EQ(dated->category, Category::Science);
  EXPECT_EQ(dated->mediaType, MediaType::Youtube);
  EXPECT_EQ(dated->content, "<p>Body with <a href=\"https://x.example/\">a link</a>.</p>");
  EXPECT_EQ(openSqliteStore(dir.file("index.db"))->storyBySlug("jsonl-late")->published, utc(2026y / 12 / 22, 23, 30));
}

TEST_F(ServerIngestTest, IngestingAgainUpdatesInPlace) {
  std::string feed = testing::readFile(kFixtures + "/pharma.rss");
  testing::writeFile(dir.file("feed.rss"), feed);
  auto sources = readManifest(manifest(R"({"sources": [{"file": "feed.rss", "mediatype": "web"}]})"));
  IngestSummary first = run(sources);
  EXPECT_EQ(first.added, 4);

  IngestSummary again = run(sources);
  EXPECT_EQ(again.added, 0);
  EXPECT_EQ(again.updated, 0);
  EXPECT_EQ(again.unchanged, 4);
  EXPECT_EQ(again.skipped, 5);

  size_t at = feed.find("Biosimilar &amp; originator prices converge");
  ASSERT_NE(at, std::string::npos);
  feed.replace(at, std::string("Biosimilar &amp; originator prices converge").size(), "Biosimilar prices stabilise");
  testing::writeFile(dir.file("feed.rss"), feed);
  IngestSummary changed = run(sources);
  EXPECT_EQ(changed.added, 0);
  EXPECT_EQ(changed.updated, 1);
  EXPECT_EQ(changed.unchanged, 3);
  EXPECT_FALSE(stored("converge"));
  auto s = stored("stabilise");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->link, "https://ledger.example/prices");
  EXPECT_EQ(openSqliteStore(dir.file("index.db"))->storyCount(), 4u);
}

TEST_F(ServerIngestTest, UnreadableSourcesDoNotStopTheOthers) {
  testing::writeFile(dir.file("page.html"), "<html><body>Not a feed</body></html>");
  testing::writeFile(dir.file("broken.xml"), "<rss><channel><item></channel>");
  auto sources = readManifest(manifest(R"({"sources": [{"file": "missing.xml"}, {"file": "page.html"},
      {"file": "broken.xml"}, {"file": ")" + kFixtures + R"(/journal.atom", "category": "science", "mediatype": "web"}]})"));
  std::string log;
  IngestSummary s = run(sources, &log);
  EXPECT_EQ(s.unreadableSources, 3);
  EXPECT_EQ(s.added, 2);
  EXPECT_NE(log.find("missing.xml: cannot read the file"), std::string::npos) << log;
  EXPECT_NE(log.find("page.html: neither RSS 2.0 nor Atom"), std::string::npos) << log;
  EXPECT_NE(log.find("broken.xml: not well-formed XML"), std::string::npos) << log;
  // A category the manifest declares applies to every item.
  EXPECT_EQ(stored("booked")->category, Category::Science);
}

TEST_F(ServerIngestTest, ManifestErrors) {
  EXPECT_THROW(readManifest(dir.file("none.json")), ManifestError);
  for (const char* bad : {"not json", "[]", R"({"feeds": []})", R"({"sources": [{"category": "news"}]})",
                          R"({"sources": [{"file": "a.xml", "category": "gossip"}]})",
                          R"({"sources": [{"file": "a.xml", "mediatype": 3}]})"}) {
    EXPECT_THROW(readManifest(manifest(bad)), ManifestError) << bad;
  }
  auto sources = readManifest(manifest(R"({"sources": [{"file": "sub/a.xml", "category": "Jobs"}, {"file": "/abs/b.xml"}]})"));
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].path, dir.path() + "/sub/a.xml");
  EXPECT_EQ(sources[0].defaults.category, Category::Jobs);
  EXPECT_FALSE(sources[0].defaults.mediaType);
  EXPECT_EQ(sources[1].path, "/abs/b.xml");
}

TEST_F(ServerIngestTest, CorpusFolder) {
  std::filesystem::create_directory(dir.file("corpus"));
  EXPECT_THROW(corpusSources(dir.file("corpus")), ManifestError);
  EXPECT_THROW(corpusSources(dir.file("no-such-folder")), ManifestError);
  for (const char* name : {"b.jsonl", "a.jsonl", "notes.txt"}) testing::writeFile(dir.file("corpus/") + name, "");
  auto sources = corpusSources(dir.file("corpus"));
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].path, dir.file("corpus/a.jsonl"));
  EXPECT_EQ(sources[1].path, dir.file("corpus/b.jsonl"));
}

// Items whose link the app must not open, or whose date the protocol cannot write, are
// refused one by one with the reason in the log; the rest of the feed goes in.
TEST_F(ServerIngestTest, HostileItemsAreRefusedOneByOne) {
  struct Case {
    const char* link;
    const char* date;
    const char* reason;  // empty: stored
  } cases[] = {
      {"https://ok.example/a", "Tue, 10 Jun 2025 04:00:00 GMT", ""},
      {"HTTP://ok.example/b", "Mon, 01 Jan 0001 12:00:00 GMT", ""},
      {"javascript:alert(1)", "Tue, 10 Jun 2025 04:00:00 GMT", "link is not http or https"},
      {"file:///etc/passwd", "Tue, 10 Jun 2025 04:00:00 GMT", "link is not http or https"},
      {"data:text/html,x", "Tue, 10 Jun 2025 04:00:00 GMT", "link is not http or https"},
      {"http:///no-host", "Tue, 10 Jun 2025 04:00:00 GMT", "link is not http or https"},
      {"https://ok.example/c", "31 Dec 9999 23:59:00 -2359", "unreadable or out-of-range date"},
      {"https://ok.example/d", "10 Jun 2025 04:00:00 +2400", "unreadable or out-of-range date"},
      {"https://ok.example/e", "10 Jun 2025 04:00:00 -9999", "unreadable or out-of-range date"},
      {"https://ok.example/f", "Mon, 01 Jan 0001 00:30:00 +0100", "unreadable or out-of-range date"},
      {"https://ok.example/g", "not a date", "unreadable or out-of-range date"},
  };
  std::string rss = "<rss version=\"2.0\"><channel><title>t</title>";
  int n = 0;
  for (const auto& c : cases) {
    const std::string k = std::to_string(++n);
    rss += "<item><title>Story " + k + "</title><link>" + c.link + "</link><pubDate>" + c.date + "</pubDate><guid>g" +
           k + "</guid></item>";
  }
  rss += "</channel></rss>";
  testing::writeFile(dir.file("hostile.rss"), rss);
  std::string log;
  IngestSummary s = run(readManifest(manifest(R"({"sources": [{"file": "hostile.rss", "category": "news",
      "mediatype": "web"}]})")), &log);
  EXPECT_EQ(s.added, 2);
  EXPECT_EQ(s.skipped, 9);
  n = 0;
  for (const auto& c : cases) {
    ++n;
    if (*c.reason) {
      EXPECT_NE(log.find("skipped item " + std::to_string(n) + ": " + c.reason), std::string::npos) << log;
    }
  }
  auto year1 = stored("Story 2");
  ASSERT_TRUE(year1);
  EXPECT_EQ(year1->published, utc(1y / 1 / 1, 12, 0));
  EXPECT_EQ(formatLocalDateTime(year1->published), "0001-01-01T12:00:00");
}

}  // namespace
}  // namespace orvena::server
