// orvena-search-bench: the pieces of the search service benchmark that are not wrk.
//   corpus N FILE DEMO_DIR [SEED]  writes N generated stories over five years in the JSON-lines
//                                  corpus format, their words drawn from the demo corpus
//   mix COUNT FILE DEMO_DIR [SEED] writes COUNT search paths of many users' Insights, one a line
//   raw DB MIX SECONDS [whole]     replays the mix on one connection with the best single SQL
//                                  query for each answer and prints its percentiles, also by
//                                  window; `whole` drops the windows (the cost of searching
//                                  the whole corpus, for comparison)
//   check DB MIX N                 compares the raw answers of the first N paths with the store's
//   store DB MIX SECONDS [SLOWEST]  replays the mix on the store itself, without the cache or
//                                  HTTP, and prints its percentiles and the slowest paths
//   same DB LOCATION MIX N         compares the answers of another store (a PostgreSQL URI) to
//                                  the SQLite index's for the first N distinct paths of the mix
//   answer DB MIX SECONDS          the service's answer (the keywords each story matched; then
//                                  with two muted entries) beside the store's search alone
//   beside DB LOCATION MIX SECONDS the service's answer from the SQLite index and from another
//                                  store in this process, path by path, without caches
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "benchSupport.h"
#include "server/matchExpression.h"
#include "server/searchAnswer.h"
#include "server/searchRequest.h"
#include "server/sqliteIndex.h"
#include "server/stores.h"
#include "server/storyKey.h"

namespace {

using namespace orvena::server;
using orvena::bench::percentile;
using orvena::bench::readLines;

// --- the demo corpus's vocabulary ---

struct DemoStory {
  std::vector<std::string> title, text;
  std::string category, mediatype;
};

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::string w;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c >= 0x80) {
      w += static_cast<char>(c);
    } else if (!w.empty()) {
      out.push_back(std::move(w));
      w.clear();
    }
  }
  if (!w.empty()) out.push_back(std::move(w));
  return out;
}

std::vector<DemoStory> readDemo(const std::string& dir) {
  std::vector<DemoStory> out;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".jsonl") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f);
    for (std::string line; std::getline(in, line);) {
      if (line.empty()) continue;
      auto j = nlohmann::json::parse(line);
      DemoStory d;
      d.title = words(j.value("title", ""));
      d.text = words(j.value("description", "") + " " + j.value("content", ""));
      d.category = j.value("category", "news");
      d.mediatype = j.value("mediatype", "web");
      out.push_back(std::move(d));
    }
  }
  if (out.empty()) throw std::runtime_error("no demo stories in " + dir);
  return out;
}

template <class T>
const T& pickFrom(const std::vector<T>& v, std::mt19937_64& rng) {
  return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)];
}

// Made-up rare words (names of compounds, trials, places) with Zipf-like frequencies: the long
// tail a large corpus has and the demo corpus is too small to show. The same for every seed,
// so the mix can ask for the corpus's own tail words.
class Tail {
 public:
  Tail() {
    static constexpr std::array<const char*, 24> syllables = {"ka", "lor", "ven", "mi",  "sta", "dre", "qua", "nel",
                                                              "pho", "ri", "tan", "zu",  "ber", "cal", "dio", "fen",
                                                              "gor", "hul", "jas", "mon", "ox",  "pry", "sel", "tri"};
    std::mt19937_64 rng(424242);
    std::uniform_int_distribution<int> count(2, 4), pick(0, syllables.size() - 1);
    std::set<std::string> seen;
    while (words_.size() < 50000) {
      std::string w;
      for (int n = count(rng); n > 0; --n) w += syllables[static_cast<size_t>(pick(rng))];
      if (!seen.insert(w).second) continue;
      words_.push_back(w);
      cdf_.push_back((cdf_.empty() ? 0.0 : cdf_.back()) + 1.0 / static_cast<double>(words_.size() + 10));
    }
  }
  const std::string& pick(std::mt19937_64& rng) const {
    std::uniform_real_distribution<double> u(0.0, cdf_.back());
    return words_[static_cast<size_t>(std::lower_bound(cdf_.begin(), cdf_.end(), u(rng)) - cdf_.begin())];
  }
  // Any of them alike: most are rare, some so rare that a corpus holds them in a few stories.
  const std::string& pickAny(std::mt19937_64& rng) const { return pickFrom(words_, rng); }

 private:
  std::vector<std::string> words_;
  std::vector<double> cdf_;
};

// --- corpus ---

// Text about a demo story's subject: its own words, words of the whole corpus (at their
// frequencies) and now and then a rare one.
std::string text(int count, const std::vector<std::string>& theme, const std::vector<std::string>& all,
                 const Tail& tail, std::mt19937_64& rng, bool sentences) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::string s;
  int inSentence = 0;
  for (int i = 0; i < count; ++i) {
    double r = u(rng);
    const std::string& w = r < 0.45 ? pickFrom(theme, rng) : r < 0.93 ? pickFrom(all, rng) : tail.pick(rng);
    if (!s.empty()) s += ' ';
    s += w;
    if (sentences && ++inSentence > 14 && u(rng) < 0.2) {
      s += '.';
      inSentence = 0;
    }
  }
  return s + ".";
}

int writeCorpus(long count, const std::string& path, const std::string& demoDir, unsigned long seed) {
  std::vector<DemoStory> demo = readDemo(demoDir);
  std::vector<std::string> all;
  for (const auto& d : demo) all.insert(all.end(), d.text.begin(), d.text.end());
  Tail tail;
  std::mt19937_64 rng(seed);
  static const char* categories[] = {"news", "science", "patient", "resources", "jobs"};
  static const char* media[] = {"podcasts", "blogs", "youtube", "twitter", "web"};
  std::uniform_int_distribution<int> age(0, 5 * 365), hour(0, 23), minute(0, 59), kind(0, 4), titleLength(6, 11),
      descriptionLength(25, 45), paragraphLength(40, 90), paragraphs(2, 4);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::ofstream out(path);
  if (!out) {
    std::cerr << "cannot write " << path << "\n";
    return 1;
  }
  for (long i = 0; i < count; ++i) {
    const DemoStory& theme = pickFrom(demo, rng);
    std::string title = text(titleLength(rng), theme.title, all, tail, rng, false);
    title.pop_back();
    std::string description = text(descriptionLength(rng), theme.text, all, tail, rng, true);
    std::string content;
    for (int p = paragraphs(rng); p > 0; --p)
      content += "<p>" + text(paragraphLength(rng), theme.text, all, tail, rng, true) + "</p>\n";
    std::string slug = "generated-" + std::to_string(i);
    nlohmann::json j = {{"slug", slug},
                        {"title", title},
                        {"description", description},
                        {"content", content},
                        {"link", "https://news.pharmawire.example/" + slug},
                        {"category", u(rng) < 0.7 ? theme.category : categories[kind(rng)]},
                        {"mediatype", u(rng) < 0.7 ? theme.mediatype : media[kind(rng)]},
                        {"age_days", age(rng)},
                        {"hour", hour(rng)},
                        {"minute", minute(rng)}};
    out << j.dump() << '\n';
  }
  return out ? 0 : 1;
}

// --- the query mix ---

const std::set<std::string>& stopWords() {
  static const std::set<std::string> s = {
      "the",   "and",   "for",   "with",  "that",  "from",  "this",  "were", "have",  "has",   "was",   "are",
      "its",   "their", "they",  "them",  "will",  "would", "could", "said", "also",  "which", "than",  "more",
      "into",  "over",  "after", "about", "been",  "but",   "not",   "who",  "what",  "when",  "where", "while",
      "most",  "some",  "such",  "only",  "other", "each",  "those", "these", "there", "then", "can",   "may",
      "our",   "out",   "all",   "one",   "two",   "per",   "week",  "weeks", "year",  "years", "first", "next",
      "last",  "new",   "did",   "does",  "just",  "like",  "many",  "much", "very",  "well",  "between",
      "your",  "same",  "time",  "back",  "both",  "hits",  "gets",  "get",  "make",  "makes", "made",  "says",
      "down",  "under", "ahead", "again", "before", "behind", "against", "without", "through", "still", "here",
      "moves", "takes", "sets",  "puts",  "goes",  "comes", "finds", "shows", "adds",  "wins",  "cuts",  "ends"};
  return s;
}

bool keywordWord(const std::string& w) {
  if (w.size() < 4) return false;
  std::string lower;
  for (unsigned char c : w) lower += static_cast<char>(std::tolower(c));
  if (stopWords().count(lower)) return false;
  return std::any_of(lower.begin(), lower.end(), [](unsigned char c) { return std::isalpha(c); });
}

// The Insights users save: one to three keywords (title words of the corpus by falling
// document frequency with a Zipf law, pairs of words from titles, any word of the corpus's text
// and any of its tail alike, so that rare words are asked as often as common ones), one of the
// four windows, and the filters the app sends.
class Insights {
 public:
  Insights(const std::vector<DemoStory>& demo, std::mt19937_64& rng) : rng_(rng) {
    std::map<std::string, int> df;
    std::set<std::string> textWords;
    for (const auto& d : demo) {
      std::set<std::string> seen(d.title.begin(), d.title.end());
      for (const auto& w : seen)
        if (keywordWord(w)) ++df[w];
      for (const auto& w : d.text)
        if (keywordWord(w) && textWords.insert(w).second) text_.push_back(w);
      for (size_t i = 0; i + 1 < d.title.size(); ++i)
        if (keywordWord(d.title[i]) && keywordWord(d.title[i + 1])) pairs_.push_back(d.title[i] + " " + d.title[i + 1]);
    }
    std::vector<std::pair<int, std::string>> ranked;
    for (auto& [w, n] : df) ranked.emplace_back(-n, w);
    std::sort(ranked.begin(), ranked.end());
    for (auto& [n, w] : ranked) {
      vocabulary_.push_back(w);
      cdf_.push_back((cdf_.empty() ? 0.0 : cdf_.back()) + 1.0 / static_cast<double>(vocabulary_.size()));
    }
  }

  std::string keyword() {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    double r = u(rng_);
    if (r < 0.40) {
      double x = std::uniform_real_distribution<double>(0.0, cdf_.back())(rng_);
      return vocabulary_[static_cast<size_t>(std::lower_bound(cdf_.begin(), cdf_.end(), x) - cdf_.begin())];
    }
    if (r < 0.60) return pickFrom(pairs_, rng_);
    if (r < 0.80) return pickFrom(text_, rng_);
    return tail_.pickAny(rng_);
  }

  // The path of one Insight's search, dated `now`.
  std::string path(std::time_t now) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::string> keywords;
    double k = u(rng_);
    int count = k < 0.02 ? 0 : k < 0.52 ? 1 : k < 0.82 ? 2 : 3;
    for (int i = 0; i < count; ++i) keywords.push_back(keyword());
    double w = u(rng_);
    int window = w < 0.2 ? 0 : w < 0.55 ? 1 : w < 0.75 ? 2 : 3;
    return search(keywords, window, kinds({"news", "science", "patient", "resources", "jobs"}),
                  kinds({"podcasts", "blogs", "youtube", "twitter", "web"}), now);
  }

  // The app's request: the fixed head, the keywords as qa, qb, qc, the kinds in enumeration
  // order, the start of the window and the present moment.
  static std::string search(const std::vector<std::string>& keywords, int window, const std::string& categories,
                            const std::string& media, std::time_t now) {
    std::string p = "/search/single/entry/?number_of_results=20&ordering=mostrelevant";
    const char* keys[] = {"qa", "qb", "qc"};
    for (size_t i = 0; i < keywords.size(); ++i) p += std::string("&") + keys[i] + "=" + escape(keywords[i]);
    std::tm t{};
    localtime_r(&now, &t);
    std::tm from = t;
    if (window == 0) from.tm_mday -= 7;
    else from.tm_mon -= window == 1 ? 1 : window == 2 ? 3 : 6;
    from.tm_hour = from.tm_min = from.tm_sec = 0;
    from.tm_isdst = -1;
    std::time_t f = std::mktime(&from);
    localtime_r(&f, &from);
    char a[64], b[64];
    std::snprintf(a, sizeof a, "%d-%d-%dT00:00:00", from.tm_year + 1900, from.tm_mon + 1, from.tm_mday);
    std::snprintf(b, sizeof b, "%d-%d-%dT%d:%d:%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec);
    return p + "&categories=" + escape(categories) + "&mediatypes=" + escape(media) + "&date_from=" + escape(a) +
           "&date_to=" + escape(b);
  }

 private:
  // All of them more often than not; else a few, as users narrow an Insight.
  std::string kinds(std::vector<std::string> names) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    if (u(rng_) < 0.55) return join(names);
    std::vector<std::string> some;
    while (some.empty())
      for (const auto& n : names)
        if (u(rng_) < 0.4) some.push_back(n);
    return join(some);
  }
  static std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : ",") + x;
    return s;
  }
  // The app's escaping: letters, digits and "_" pass; every other byte is % and two hex digits.
  static std::string escape(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
      if (std::isalnum(c) && c < 0x80) out += static_cast<char>(c);
      else if (c == '_') out += '_';
      else {
        char h[4];
        std::snprintf(h, sizeof h, "%%%02x", c);
        out += h;
      }
    }
    return out;
  }

  std::mt19937_64& rng_;
  std::vector<std::string> vocabulary_, pairs_, text_;
  std::vector<double> cdf_;
  Tail tail_;
};

// A tenth of the requests are the edition's two default Insights, which many users keep; the
// rest come evenly from distinct Insights, as many as half the requests. Prints the share of
// requests that repeat an earlier one (mix_repeat), which caches live on.
int writeMix(long count, const std::string& path, const std::string& demoDir, unsigned long seed) {
  std::mt19937_64 rng(seed);
  Insights insights(readDemo(demoDir), rng);
  std::time_t now = std::time(nullptr);
  const std::string all = "news,science,patient,resources,jobs", media = "podcasts,blogs,youtube,twitter,web";
  std::vector<std::string> distinct = {Insights::search({"Monoclonal Antibodies"}, 3, all, media, now),
                                       Insights::search({"Biosimilars"}, 3, all, media, now)};
  for (long i = 0; i < std::max(1L, count); ++i) distinct.push_back(insights.path(now));
  std::ofstream out(path);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::uniform_int_distribution<size_t> any(2, distinct.size() - 1);
  std::set<std::string> seen;
  long repeats = 0;
  for (long i = 0; i < count; ++i) {
    const std::string& p = u(rng) < 0.1 ? distinct[static_cast<size_t>(i % 2)] : distinct[any(rng)];
    if (!seen.insert(p).second) ++repeats;
    out << p << '\n';
  }
  std::printf("mix_repeat=%.3f\nmix_distinct=%zu\n", count > 0 ? static_cast<double>(repeats) / static_cast<double>(count) : 0.0,
              seen.size());
  return out ? 0 : 1;
}

// --- the raw reference ---

#define BENCH_BM25 "bm25(stories_fts, 10.0, 4.0, 1.0)"
#define BENCH_KINDS(col) "((?6 >> ((" col " >> 17) & 7)) & 1) AND ((?7 >> ((" col " >> 14) & 7)) & 1)"
#define BENCH_MATCH(n) \
  "SELECT rowid AS id, " BENCH_BM25 " AS score FROM stories_fts WHERE stories_fts MATCH ?" #n \
  " AND rowid BETWEEN ?4 AND ?5 AND " BENCH_KINDS("rowid")
#define BENCH_COLUMNS "s.id, s.slug, s.short, s.link, s.title, s.description, s.category, s.mediatype, s.published"
static_assert(storykey::kCategoryShift == 17 && storykey::kMediaShift == 14);

// What a client that knows the schema would send: the window as a range of keys, the filters
// on the keys' bits, the 20 best rows joined to their stories. Several keywords: the matches
// of each, grouped by story, more keywords first, then the summed bm25.
const char* const kRawSql[4] = {
    "SELECT " BENCH_COLUMNS " FROM stories s WHERE s.id BETWEEN ?4 AND ?5 AND " BENCH_KINDS("s.id")
    " ORDER BY s.id DESC LIMIT 20",
    "SELECT " BENCH_COLUMNS " FROM (" BENCH_MATCH(1) " ORDER BY score, id DESC LIMIT 20) m "
    "JOIN stories s ON s.id = m.id ORDER BY m.score, m.id DESC",
    "WITH m AS (" BENCH_MATCH(1) " UNION ALL " BENCH_MATCH(2) "), "
    "top AS (SELECT id, count(*) AS matched, sum(score) AS score FROM m GROUP BY id "
    "ORDER BY matched DESC, score, id DESC LIMIT 20) "
    "SELECT " BENCH_COLUMNS " FROM top JOIN stories s ON s.id = top.id ORDER BY top.matched DESC, top.score, top.id DESC",
    "WITH m AS (" BENCH_MATCH(1) " UNION ALL " BENCH_MATCH(2) " UNION ALL " BENCH_MATCH(3) "), "
    "top AS (SELECT id, count(*) AS matched, sum(score) AS score FROM m GROUP BY id "
    "ORDER BY matched DESC, score, id DESC LIMIT 20) "
    "SELECT " BENCH_COLUMNS " FROM top JOIN stories s ON s.id = top.id ORDER BY top.matched DESC, top.score, top.id DESC",
};

class RawClient {
 public:
  explicit RawClient(const std::string& db) {
    if (sqlite3_open_v2(db.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + db);
    // One read transaction, as the service holds, so neither pays a lock per query.
    sqlite3_exec(db_, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    for (int k = 0; k < 4; ++k)
      if (sqlite3_prepare_v2(db_, kRawSql[k], -1, &stmts_[static_cast<size_t>(k)], nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("cannot prepare: ") + sqlite3_errmsg(db_));
  }
  ~RawClient() {
    for (auto* s : stmts_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  // The slugs of the answer to the search path; `whole` drops the window, as a search of the
  // whole corpus.
  std::vector<std::string> answer(const std::string& path, bool whole = false) {
    auto parsed = parseSearchQuery(path.substr(path.find('?') + 1));
    if (!parsed.request) throw std::runtime_error("unreadable path " + path);
    SearchRequest r = *parsed.request;
    if (whole) r.from = r.to = std::nullopt;
    std::vector<std::string> expressions;
    for (const auto& k : r.keywords)
      if (auto e = matchExpression(k)) expressions.push_back(*e);
    sqlite3_stmt* s = stmts_[expressions.size()];
    sqlite3_reset(s);
    for (size_t i = 0; i < expressions.size(); ++i)
      sqlite3_bind_text(s, static_cast<int>(i + 1), expressions[i].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 4, r.from ? storykey::first(*r.from) : 0);
    sqlite3_bind_int64(s, 5, r.to ? storykey::last(*r.to) : INT64_MAX);
    sqlite3_bind_int64(s, 6, r.categories);
    sqlite3_bind_int64(s, 7, r.mediaTypes);
    std::vector<std::string> slugs;
    while (sqlite3_step(s) == SQLITE_ROW) {
      slugs.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
      // Every text the answer sends is read.
      for (int c = 2; c <= 5; ++c) sqlite3_column_bytes(s, c);
    }
    return slugs;
  }

 private:
  sqlite3* db_ = nullptr;
  std::array<sqlite3_stmt*, 4> stmts_{};
};

// The window of a path: 0 a week, 1 a month, 2 three months, 3 six months.
int windowOf(const std::string& path) {
  const SearchRequest r = *parseSearchQuery(path.substr(path.find('?') + 1)).request;
  double days = static_cast<double>(r.to.value_or(0) - r.from.value_or(0)) / 86400.0;
  return days <= 8.5 ? 0 : days <= 32.5 ? 1 : days <= 93.5 ? 2 : 3;
}

int timeRaw(const std::string& db, const std::string& mix, double seconds, bool whole) {
  auto paths = readLines(mix);
  RawClient client(db);
  std::vector<double> samples;
  std::array<std::vector<double>, 4> byWindow;
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (size_t n = 0; std::chrono::steady_clock::now() < until; ++n) {
    const std::string& p = paths[n % paths.size()];
    auto start = std::chrono::steady_clock::now();
    client.answer(p, whole);
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    samples.push_back(us);
    byWindow[static_cast<size_t>(windowOf(p))].push_back(us);
  }
  const char* prefix = whole ? "whole" : "raw";
  std::printf("%s_queries=%zu\n%s_p50_us=%.1f\n", prefix, samples.size(), prefix, percentile(samples, 0.50));
  std::printf("%s_p99_us=%.1f\n", prefix, percentile(samples, 0.99));
  const char* names[] = {"week", "month", "months3", "months6"};
  for (size_t w = 0; w < 4; ++w)
    std::printf("%s_%s_p50_us=%.1f\n", prefix, names[w], percentile(byWindow[w], 0.50));
  return 0;
}

// The raw answers are the service's answers (slugs in order), or the reference is not one.
int check(const std::string& db, const std::string& mix, long count) {
  auto paths = readLines(mix);
  RawClient client(db);
  auto store = openSqliteStore(db, SqliteStoreOptions{0});
  long same = 0, differ = 0, n = std::min<long>(count, static_cast<long>(paths.size()));
  for (long i = 0; i < n; ++i) {
    const std::string& p = paths[static_cast<size_t>(i)];
    std::vector<std::string> mine;
    for (const auto& h : store->search(*parseSearchQuery(p.substr(p.find('?') + 1)).request)) mine.push_back(h.story.slug);
    if (mine == client.answer(p)) ++same;
    else if (++differ <= 3) std::fprintf(stderr, "differs: %s\n", p.c_str());
  }
  std::printf("check_same=%ld\ncheck_of=%ld\n", same, n);
  return 0;
}

// Where the service's time goes without HTTP: the store's own search, one path at a time.
int timeStore(const std::string& db, const std::string& mix, double seconds, long slowest) {
  auto paths = readLines(mix);
  auto store = openSqliteStore(db, SqliteStoreOptions{0});
  std::vector<double> samples;
  std::vector<std::pair<double, size_t>> worst;
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (size_t n = 0; std::chrono::steady_clock::now() < until; ++n) {
    const std::string& p = paths[n % paths.size()];
    SearchRequest r = *parseSearchQuery(p.substr(p.find('?') + 1)).request;
    auto start = std::chrono::steady_clock::now();
    store->search(r);
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    samples.push_back(us);
    if (n < paths.size()) worst.emplace_back(us, n);
  }
  std::sort(worst.rbegin(), worst.rend());
  std::printf("store_queries=%zu\nstore_p50_us=%.1f\n", samples.size(), percentile(samples, 0.50));
  std::printf("store_p99_us=%.1f\n", percentile(samples, 0.99));
  for (long i = 0; i < slowest && i < static_cast<long>(worst.size()); ++i)
    std::printf("slow %.1f us %s\n", worst[static_cast<size_t>(i)].first, paths[worst[static_cast<size_t>(i)].second].c_str());
  return 0;
}

// The service's answer beside the store's search alone, each path three ways: the keywords
// each story matched, and the same again with two muted entries (stories looked at further down).
int timeAnswer(const std::string& db, const std::string& mix, double seconds) {
  auto paths = readLines(mix);
  auto store = openSqliteStore(db, SqliteStoreOptions{0});
  std::vector<double> alone, matched, muted;
  auto time = [](std::vector<double>& into, const auto& f) {
    auto start = std::chrono::steady_clock::now();
    f();
    into.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  };
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (size_t n = 0; std::chrono::steady_clock::now() < until; ++n) {
    const std::string& p = paths[n % paths.size()];
    const SearchRequest r = *parseSearchQuery(p.substr(p.find('?') + 1)).request;
    SearchRequest withMuted = r;
    withMuted.muted = {"layoffs", "celebrity gossip"};
    // Each goes first in turn: the one after another finds the pages it read in memory.
    for (size_t k = 0; k < 3; ++k) {
      switch ((n + k) % 3) {
        case 0: time(alone, [&] { store->search(r); }); break;
        case 1: time(matched, [&] { answerSearch(*store, r); }); break;
        default: time(muted, [&] { answerSearch(*store, withMuted); }); break;
      }
    }
  }
  std::printf("answer_queries=%zu\n", alone.size());
  for (auto [name, v] : {std::pair{"alone", &alone}, std::pair{"matched", &matched}, std::pair{"muted", &muted}})
    std::printf("answer_%s_p50_us=%.1f\nanswer_%s_p99_us=%.1f\n", name, percentile(*v, 0.50), name, percentile(*v, 0.99));
  return 0;
}

// The service's answer (the search and the keywords each story matched) from the SQLite index
// and from another store in the same process, path by path, each going first in turn, so that
// both meet the same load: what a request costs either store without HTTP.
int timeBeside(const std::string& db, const std::string& location, const std::string& mix, double seconds) {
  auto paths = readLines(mix);
  auto mine = openSqliteStore(db, SqliteStoreOptions{0});
  auto other = openStoryStore(location, SqliteStoreOptions{0});
  std::vector<double> a, b;
  auto time = [](std::vector<double>& into, const StoryStore& store, const SearchRequest& r) {
    auto start = std::chrono::steady_clock::now();
    answerSearch(store, r);
    into.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  };
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (size_t n = 0; std::chrono::steady_clock::now() < until; ++n) {
    const std::string& p = paths[n % paths.size()];
    const SearchRequest r = *parseSearchQuery(p.substr(p.find('?') + 1)).request;
    if (n % 2 == 0) {
      time(a, *mine, r);
      time(b, *other, r);
    } else {
      time(b, *other, r);
      time(a, *mine, r);
    }
  }
  std::printf("beside_queries=%zu\n", a.size());
  for (auto [name, v] : {std::pair{"default", &a}, std::pair{"other", &b}})
    std::printf("beside_%s_p50_us=%.1f\nbeside_%s_p99_us=%.1f\n", name, percentile(*v, 0.50), name, percentile(*v, 0.99));
  return 0;
}

// How often another store gives the SQLite index's top 20: the same stories in the same
// order, or the same stories with only equal relevances swapped.
int same(const std::string& db, const std::string& location, const std::string& mix, long count) {
  auto paths = readLines(mix);
  auto mine = openSqliteStore(db, SqliteStoreOptions{0});
  auto other = openStoryStore(location, SqliteStoreOptions{0});
  std::set<std::string> seen;
  long equal = 0, tiesOnly = 0, of = 0;
  for (const auto& p : paths) {
    if (of >= count) break;
    if (!seen.insert(p).second) continue;
    ++of;
    SearchRequest r = *parseSearchQuery(p.substr(p.find('?') + 1)).request;
    auto a = mine->search(r), b = other->search(r);
    std::vector<std::string> sa, sb;
    for (const auto& h : a) sa.push_back(h.story.slug);
    for (const auto& h : b) sb.push_back(h.story.slug);
    if (sa == sb) {
      ++equal;
      continue;
    }
    // The same set, each rank's relevance equal: ties in another order.
    bool ties = a.size() == b.size() && std::set<std::string>(sa.begin(), sa.end()) == std::set<std::string>(sb.begin(), sb.end());
    for (size_t i = 0; ties && i < a.size(); ++i) ties = std::abs(a[i].relevance - b[i].relevance) < 1e-9;
    if (ties) ++tiesOnly;
    else if (of - equal - tiesOnly <= 3) std::fprintf(stderr, "differs: %s\n", p.c_str());
  }
  std::printf("same_equal=%ld\nsame_ties=%ld\nsame_of=%ld\n", equal, tiesOnly, of);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  try {
    if (cmd == "corpus" && (argc == 5 || argc == 6))
      return writeCorpus(std::stol(argv[2]), argv[3], argv[4], argc == 6 ? std::stoul(argv[5]) : 20261223UL);
    if (cmd == "mix" && (argc == 5 || argc == 6))
      return writeMix(std::stol(argv[2]), argv[3], argv[4], argc == 6 ? std::stoul(argv[5]) : 7UL);
    if (cmd == "raw" && (argc == 5 || (argc == 6 && std::string(argv[5]) == "whole")))
      return timeRaw(argv[2], argv[3], std::stod(argv[4]), argc == 6);
    if (cmd == "check" && argc == 5) return check(argv[2], argv[3], std::stol(argv[4]));
    if (cmd == "same" && argc == 6) return same(argv[2], argv[3], argv[4], std::stol(argv[5]));
    if (cmd == "answer" && argc == 5) return timeAnswer(argv[2], argv[3], std::stod(argv[4]));
    if (cmd == "beside" && argc == 6) return timeBeside(argv[2], argv[3], argv[4], std::stod(argv[5]));
    if (cmd == "store" && (argc == 5 || argc == 6))
      return timeStore(argv[2], argv[3], std::stod(argv[4]), argc == 6 ? std::stol(argv[5]) : 0);
  } catch (const std::exception& e) {
    std::cerr << "orvena-search-bench: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: orvena-search-bench corpus N FILE DEMO_DIR [SEED] | mix COUNT FILE DEMO_DIR [SEED] |\n"
               "                           raw DB MIX SECONDS [whole] | check DB MIX N |\n"
               "                           store DB MIX SECONDS [SLOWEST] | same DB LOCATION MIX N |\n"
               "                           answer DB MIX SECONDS | beside DB LOCATION MIX SECONDS\n";
  return 2;
}
