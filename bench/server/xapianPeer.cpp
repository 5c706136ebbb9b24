// orvena-search-peer: the search service's store beside Xapian, in one process and one run.
//   index DB DIR                 indexes the stories of the SQLite index DB into a Xapian
//                                database in DIR: the same tokens (the index's own tokenizer,
//                                stems included), the same field weights (each hit of the title
//                                counts 10, of the summary 4, of the content 1), in key order
//                                (so the window is a range of document ids), the kinds as
//                                boolean terms, positions for phrases
//   compare DB DIR MIX COLD      replays the whole mix on the store (with its postings cache
//                                and without it) and on Xapian (BM25, k1 1.2, b 0.75, the same
//                                window and filters, top N), warm; then COLD paths of the mix with
//                                the page cache of both indexes' files evicted before each
//                                search; prints key=value lines (times in us). With
//                                ORVENA_PEER_COLD_LOG set, each cold search goes to that file
//                                too: path, then per engine its time in us and read calls
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <xapian.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "benchSupport.h"
#include "server/htmlText.h"
#include "server/matchExpression.h"
#include "server/searchRequest.h"
#include "server/sqliteIndex.h"
#include "server/storyKey.h"
#include "server/textTokens.h"

namespace {

using namespace orvena::server;
using orvena::bench::percentile;
using orvena::bench::readLines;
using Clock = std::chrono::steady_clock;

// Positions of one column end this far before the next column's start, so that no phrase
// spans two columns (the full-text index matches a phrase within one column).
constexpr Xapian::termpos kColumnGap = 100;

std::string categoryTerm(int value) { return "XC" + std::to_string(value); }
std::string mediaTerm(int value) { return "XM" + std::to_string(value); }

struct Sqlite {
  sqlite3* db = nullptr;
  explicit Sqlite(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + path);
  }
  ~Sqlite() { sqlite3_close(db); }
};

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

int index(const std::string& dbPath, const std::string& dir) {
  // Larger batches than the default of 10,000 documents: ingest time counts.
  setenv("XAPIAN_FLUSH_THRESHOLD", "100000", 0);
  Sqlite sq(dbPath);
  TextTokens tokens(sq.db);
  const auto start = Clock::now();
  const std::string building = dir + ".building";
  std::filesystem::remove_all(building);
  {
    Xapian::WritableDatabase out(building, Xapian::DB_CREATE_OR_OVERWRITE | Xapian::DB_BACKEND_GLASS);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(sq.db,
                           "SELECT id, slug, title, description, content, short, link, category, mediatype, published "
                           "FROM stories ORDER BY id",
                           -1, &s, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(sq.db));
    long n = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      const std::int64_t key = sqlite3_column_int64(s, 0);
      auto text = [&](int c) {
        const unsigned char* t = sqlite3_column_text(s, c);
        return std::string(t ? reinterpret_cast<const char*>(t) : "");
      };
      Xapian::Document doc;
      const std::string columns[] = {text(2), text(3), plainTextFromHtml(text(4))};
      const Xapian::termcount weights[] = {10, 4, 1};
      Xapian::termpos pos = 0;
      for (int c = 0; c < 3; ++c) {
        tokens.tokenize(columns[c], false,
                        [&](std::string_view t) { doc.add_posting(std::string(t), ++pos, weights[c]); });
        pos += kColumnGap;
      }
      doc.add_boolean_term(categoryTerm(storykey::categoryValue(key)));
      doc.add_boolean_term(mediaTerm(storykey::mediaValue(key)));
      // What an answer shows of the story, as the store reads it from its row: the slug first.
      std::string data = text(1);
      for (int c : {2, 3, 5, 6, 7, 8, 9}) data += '\n' + text(c);
      doc.set_data(data);
      out.add_document(doc);
      ++n;
    }
    sqlite3_finalize(s);
    out.commit();
    std::printf("xapian_documents=%ld\nxapian_index_s=%.1f\n", n, seconds(start));
  }
  // Compacted, as the SQLite index's full-text index is optimised when an ingest finishes.
  const auto compactStart = Clock::now();
  std::filesystem::remove_all(dir);
  Xapian::Database(building).compact(dir);
  std::filesystem::remove_all(building);
  std::printf("xapian_compact_s=%.1f\n", seconds(compactStart));
  return 0;
}

// The files an engine reads, for eviction and sizes.
std::vector<std::string> filesOf(const std::string& path) {
  std::vector<std::string> out;
  if (std::filesystem::is_directory(path)) {
    for (const auto& e : std::filesystem::directory_iterator(path))
      if (e.is_regular_file()) out.push_back(e.path().string());
  } else {
    out.push_back(path);
  }
  return out;
}

std::uintmax_t bytesOf(const std::vector<std::string>& files) {
  std::uintmax_t n = 0;
  for (const auto& f : files) n += std::filesystem::file_size(f);
  return n;
}

// Drops the files' pages from the system's page cache, and only theirs.
void evict(const std::vector<std::string>& files) {
  for (const auto& f : files) {
    int fd = ::open(f.c_str(), O_RDONLY);
    if (fd < 0) continue;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

// Reads the files once, so that the warm runs start with their pages in memory.
void preload(const std::vector<std::string>& files) {
  std::vector<char> buffer(1 << 20);
  for (const auto& f : files) {
    int fd = ::open(f.c_str(), O_RDONLY);
    if (fd < 0) continue;
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
  }
}

// The documents between two ids, both included: the window, since documents are added in key
// order. A range of ids skips as a term's list does; a range of values would read every
// candidate's value.
class IdRange : public Xapian::PostingSource {
 public:
  IdRange(Xapian::docid first, Xapian::docid last) : first_(first), last_(last) {}
  Xapian::doccount get_termfreq_min() const override { return count(); }
  Xapian::doccount get_termfreq_est() const override { return count(); }
  Xapian::doccount get_termfreq_max() const override { return count(); }
  void init(const Xapian::Database&) override { at_ = 0; }
  void next(double) override { at_ = at_ == 0 ? first_ : at_ + 1; }
  void skip_to(Xapian::docid did, double) override { at_ = std::max({at_, did, first_}); }
  bool at_end() const override { return at_ > last_ || first_ > last_; }
  Xapian::docid get_docid() const override { return at_; }
  IdRange* clone() const override { return new IdRange(first_, last_); }
  std::string name() const override { return std::string(); }

 private:
  Xapian::doccount count() const { return last_ >= first_ ? last_ - first_ + 1 : 0; }
  Xapian::docid first_, last_, at_ = 0;
};

// Xapian given the service's request: each keyword the AND of its words, a word the index's
// tokenizer splits a phrase of its tokens; the keywords ORed; the window as a range of keys
// and the kinds as boolean filters; BM25 with the service's constants.
class XapianPeer {
 public:
  XapianPeer(const std::string& dir, sqlite3* db) : db_(dir), tokens_(db) {
    // Document D is the story of the D-th key.
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM stories ORDER BY id", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) keys_.push_back(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    if (keys_.size() != db_.get_doccount()) throw std::runtime_error("the Xapian database is not of this index");
  }

  std::vector<std::string> answer(const SearchRequest& r) {
    std::vector<Xapian::Query> keywords;
    std::vector<std::string> got;
    for (const auto& k : r.keywords) {
      std::vector<Xapian::Query> words;
      for (const auto& w : keywordWords(k)) {
        got.clear();
        tokens_.tokenize(w, true, [&](std::string_view t) { got.emplace_back(t); });
        if (got.empty()) continue;
        words.push_back(got.size() == 1 ? Xapian::Query(got[0])
                                        : Xapian::Query(Xapian::Query::OP_PHRASE, got.begin(), got.end(), got.size()));
      }
      if (!words.empty()) keywords.emplace_back(Xapian::Query::OP_AND, words.begin(), words.end());
    }
    const bool relevance = !keywords.empty() && r.ordering == Ordering::MostRelevant;
    Xapian::Query q = keywords.empty() ? Xapian::Query::MatchAll
                                       : Xapian::Query(Xapian::Query::OP_OR, keywords.begin(), keywords.end());
    const std::int64_t lo = r.from ? storykey::first(*r.from) : 0;
    const std::int64_t hi = r.to ? storykey::last(*r.to) : INT64_MAX;
    const auto first = static_cast<Xapian::docid>(std::lower_bound(keys_.begin(), keys_.end(), lo) - keys_.begin() + 1);
    const auto last = static_cast<Xapian::docid>(std::upper_bound(keys_.begin(), keys_.end(), hi) - keys_.begin());
    IdRange window(first, last);
    Xapian::Query filter(&window);
    filter = Xapian::Query(Xapian::Query::OP_FILTER, filter, kinds(r.categories, categoryTerm));
    filter = Xapian::Query(Xapian::Query::OP_FILTER, filter, kinds(r.mediaTypes, mediaTerm));
    q = keywords.empty() ? filter : Xapian::Query(Xapian::Query::OP_FILTER, q, filter);

    Xapian::Enquire enquire(db_);
    enquire.set_query(q);
    enquire.set_weighting_scheme(Xapian::BM25Weight(1.2, 0.0, 1.0, 0.75, 0.5));
    // Ties and searches without relevance: the newer first (documents are in key order).
    enquire.set_docid_order(Xapian::Enquire::DESCENDING);
    if (!relevance) enquire.set_weighting_scheme(Xapian::BoolWeight());
    Xapian::MSet m = enquire.get_mset(0, static_cast<Xapian::doccount>(r.count));
    std::vector<std::string> slugs;
    for (auto it = m.begin(); it != m.end(); ++it) {
      std::string data = it.get_document().get_data();
      slugs.push_back(data.substr(0, data.find('\n')));
    }
    return slugs;
  }

 private:
  template <class Term>
  static Xapian::Query kinds(std::uint8_t bits, Term term) {
    if (bits == kAllKinds) return Xapian::Query::MatchAll;
    std::vector<Xapian::Query> any;
    for (int v = 1; v <= 5; ++v)
      if (bits & (1u << v)) any.emplace_back(term(v));
    return any.empty() ? Xapian::Query::MatchNothing : Xapian::Query(Xapian::Query::OP_OR, any.begin(), any.end());
  }

  Xapian::Database db_;
  TextTokens tokens_;
  std::vector<std::int64_t> keys_;
};

std::vector<std::string> slugsOf(const std::vector<SearchHit>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h.story.slug);
  return out;
}

struct Timed {
  std::vector<double> all, phrases;  // us
  std::vector<double> reads;         // read calls of the process, when counted
};

// The process's read calls so far (/proc/self/io), which a search of evicted pages makes one
// of for each page it needs.
double readCalls() {
  std::FILE* f = std::fopen("/proc/self/io", "r");
  if (!f) return 0.0;
  char line[128];
  double calls = 0.0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "syscr: %lf", &calls) == 1) break;
  std::fclose(f);
  return calls;
}

void print(const char* name, Timed& t) {
  std::printf("%s_queries=%zu\n%s_p50_us=%.1f\n", name, t.all.size(), name, percentile(t.all, 0.50));
  std::printf("%s_p99_us=%.1f\n", name, percentile(t.all, 0.99));
  std::printf("%s_phrase_queries=%zu\n%s_phrase_p50_us=%.1f\n", name, t.phrases.size(), name,
              percentile(t.phrases, 0.50));
  std::printf("%s_phrase_p99_us=%.1f\n", name, percentile(t.phrases, 0.99));
  if (t.reads.empty()) return;
  double sum = 0.0;
  for (double r : t.reads) sum += r;
  std::printf("%s_reads_mean=%.1f\n%s_reads_p99=%.0f\n", name, sum / static_cast<double>(t.reads.size()), name,
              percentile(t.reads, 0.99));
}

int compare(const std::string& dbPath, const std::string& dir, const std::string& mixPath, long coldCount) {
  const std::vector<std::string> paths = readLines(mixPath);
  std::vector<SearchRequest> requests;
  std::vector<bool> phrase;  // a word of it the tokenizer splits
  Sqlite sq(dbPath);
  TextTokens tokens(sq.db);
  for (const auto& p : paths) {
    requests.push_back(*parseSearchQuery(p.substr(p.find('?') + 1)).request);
    bool split = false;
    for (const auto& k : requests.back().keywords)
      for (const auto& w : keywordWords(k)) {
        int n = 0;
        tokens.tokenize(w, true, [&](std::string_view) { ++n; });
        split = split || n > 1;
      }
    phrase.push_back(split);
  }
  const std::vector<std::string> orvenaFiles = filesOf(dbPath), xapianFiles = filesOf(dir);
  std::printf("orvena_index_bytes=%ju\nxapian_index_bytes=%ju\n", bytesOf(orvenaFiles), bytesOf(xapianFiles));
  std::printf("mix_paths=%zu\n", paths.size());

  configureSqlite();
  auto cached = openSqliteStore(dbPath);
  auto uncached = openSqliteStore(dbPath, SqliteStoreOptions{0});
  XapianPeer peer(dir, sq.db);

  // Warm: the files' pages in memory, then the whole mix on each engine in turn.
  preload(orvenaFiles);
  preload(xapianFiles);
  std::unordered_map<std::string, std::vector<std::string>> orvenaTop, xapianTop;  // per distinct path
  auto run = [&](auto&& search, Timed& t) {
    for (size_t i = 0; i < paths.size(); ++i) {
      const auto start = Clock::now();
      search(i);
      const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      t.all.push_back(us);
      if (phrase[i]) t.phrases.push_back(us);
    }
  };
  Timed orvenaCached, orvenaUncached, xapian;
  run([&](size_t i) { cached->search(requests[i]); }, orvenaCached);
  run([&](size_t i) {
        auto hits = uncached->search(requests[i]);
        if (!orvenaTop.count(paths[i])) orvenaTop.emplace(paths[i], slugsOf(hits));
      },
      orvenaUncached);
  run([&](size_t i) {
        auto slugs = peer.answer(requests[i]);
        if (!xapianTop.count(paths[i])) xapianTop.emplace(paths[i], std::move(slugs));
      },
      xapian);
  print("orvena_cached", orvenaCached);
  print("orvena_warm", orvenaUncached);
  print("xapian_warm", xapian);

  // Of the store's top 10, the share Xapian's top 10 holds too, over the distinct searches
  // with keywords.
  std::size_t found = 0, of = 0, same20 = 0, compared = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (requests[i].keywords.empty() || !orvenaTop.count(paths[i])) continue;
    const auto& o = orvenaTop[paths[i]];
    const auto& x = xapianTop[paths[i]];
    std::set<std::string> x10(x.begin(), x.begin() + static_cast<long>(std::min<size_t>(10, x.size())));
    for (size_t j = 0; j < o.size() && j < 10; ++j) found += x10.count(o[j]);
    of += std::min<size_t>(10, o.size());
    same20 += std::set<std::string>(o.begin(), o.end()) == std::set<std::string>(x.begin(), x.end());
    ++compared;
    orvenaTop.erase(paths[i]);
  }
  std::printf("recall10=%.3f\nrecall10_searches=%zu\nsame_top_set=%zu\n", of ? double(found) / double(of) : 0.0,
              compared, same20);

  // Cold: evenly spread paths of the mix, each engine's search after evicting both indexes.
  auto coldStore = openSqliteStore(dbPath, SqliteStoreOptions{0});
  Timed orvenaCold, xapianCold;
  // Reading the counter is a read call too.
  const double readOverhead = [] {
    const double a = readCalls();
    return readCalls() - a;
  }();
  const size_t step = std::max<size_t>(1, paths.size() / static_cast<size_t>(std::max(1L, coldCount)));
  const char* logPath = std::getenv("ORVENA_PEER_COLD_LOG");
  std::FILE* log = logPath ? std::fopen(logPath, "w") : nullptr;
  for (size_t i = 0; i < paths.size() && orvenaCold.all.size() < static_cast<size_t>(coldCount); i += step) {
    for (int engine = 0; engine < 2; ++engine) {
      evict(orvenaFiles);
      evict(xapianFiles);
      const double before = readCalls();
      const auto start = Clock::now();
      if (engine == 0) coldStore->search(requests[i]);
      else peer.answer(requests[i]);
      const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      Timed& t = engine == 0 ? orvenaCold : xapianCold;
      t.reads.push_back(readCalls() - before - readOverhead);
      t.all.push_back(us);
      if (phrase[i]) t.phrases.push_back(us);
    }
    if (log)
      std::fprintf(log, "%s\t%.0f\t%.0f\t%.0f\t%.0f\n", paths[i].c_str(), orvenaCold.all.back(), orvenaCold.reads.back(),
                   xapianCold.all.back(), xapianCold.reads.back());
  }
  if (log) std::fclose(log);
  print("orvena_cold", orvenaCold);
  print("xapian_cold", xapianCold);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  try {
    if (cmd == "index" && argc == 4) return index(argv[2], argv[3]);
    if (cmd == "compare" && argc == 6) return compare(argv[2], argv[3], argv[4], std::stol(argv[5]));
  } catch (const std::exception& e) {
    std::cerr << "orvena-search-peer: " << e.what() << "\n";
    return 1;
  } catch (const Xapian::Error& e) {
    std::cerr << "orvena-search-peer: " << e.get_description() << "\n";
    return 1;
  }
  std::cerr << "usage: orvena-search-peer index DB DIR | compare DB DIR MIX COLD\n";
  return 2;
}
