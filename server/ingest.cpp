#include "server/ingest.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unordered_set>

namespace orvena::server {
namespace {

namespace fs = std::filesystem;

constexpr int kCommitEvery = 5000;
constexpr int kProgressEvery = 10000;
constexpr int kSkipsShownPerSource = 10;

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream os;
  os << in.rdbuf();
  out = os.str();
  return !in.bad();
}

const char* formatName(FeedFormat f) {
  switch (f) {
    case FeedFormat::Rss: return "RSS";
    case FeedFormat::Atom: return "Atom";
    case FeedFormat::JsonLines: return "JSON lines";
  }
  return "";
}

}  // namespace

std::vector<FeedSource> readManifest(const std::string& path) {
  std::string text;
  if (!readFile(path, text)) throw ManifestError("cannot read the manifest " + path);
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("sources") || !j["sources"].is_array())
    throw ManifestError(path + ": expected a JSON object with a \"sources\" list");
  fs::path base = fs::path(path).parent_path();
  std::vector<FeedSource> sources;
  int n = 0;
  for (const auto& s : j["sources"]) {
    ++n;
    std::string where = path + ": source " + std::to_string(n);
    if (!s.is_object() || !s.contains("file") || !s["file"].is_string())
      throw ManifestError(where + ": \"file\" missing");
    FeedSource src;
    fs::path file = s["file"].get<std::string>();
    src.path = (file.is_absolute() ? file : base / file).string();
    if (s.contains("category")) {
      auto c = s["category"].is_string() ? categoryFromName(s["category"].get<std::string>()) : std::nullopt;
      if (!c) throw ManifestError(where + ": \"category\" must be news, science, patient, resources or jobs");
      src.defaults.category = c;
    }
    if (s.contains("mediatype")) {
      auto m = s["mediatype"].is_string() ? mediaTypeFromName(s["mediatype"].get<std::string>()) : std::nullopt;
      if (!m) throw ManifestError(where + ": \"mediatype\" must be podcasts, blogs, youtube, twitter or web");
      src.defaults.mediaType = m;
    }
    sources.push_back(std::move(src));
  }
  return sources;
}

std::vector<FeedSource> corpusSources(const std::string& folder) {
  std::vector<FeedSource> sources;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file() && e.path().extension() == ".jsonl") sources.push_back({e.path().string(), {}});
  if (sources.empty()) throw ManifestError("no corpus files (*.jsonl) in " + folder);
  std::sort(sources.begin(), sources.end(), [](auto& a, auto& b) { return a.path < b.path; });
  return sources;
}

IngestSummary ingest(StoryWriter& writer, const std::vector<FeedSource>& sources, std::int64_t now,
                     std::ostream& log) {
  IngestSummary total;
  std::unordered_set<std::string> seenGuids, seenLinks;
  int sinceCommit = 0, done = 0;
  for (const auto& src : sources) {
    std::ifstream in(src.path, std::ios::binary);
    if (!in) {
      log << src.path << ": cannot read the file\n";
      ++total.unreadableSources;
      continue;
    }
    IngestSummary here;
    int shown = 0;
    auto skip = [&](const FeedItem& item, const std::string& group, const std::string& reason) {
      ++here.skipped;
      ++total.skipReasons[group];
      if (shown++ < kSkipsShownPerSource) log << "  skipped " << item.where << ": " << reason << "\n";
    };
    FeedInfo feed = readFeed(in, src.defaults, now, [&](FeedItem&& item) {
      if (!item.story) {
        // Reasons are counted by their fixed part, before any value they quote.
        return skip(item, item.skipReason.substr(0, item.skipReason.find(": ")), item.skipReason);
      }
      const StoryInput& s = *item.story;
      if (!seenGuids.insert(s.sourceGuid).second) {
        const std::string reason = "repeats the guid of an earlier item";
        return skip(item, reason, reason);
      }
      if (!seenLinks.insert(s.link).second) {
        const std::string reason = "repeats the link of an earlier item";
        return skip(item, reason, reason);
      }
      UpsertResult r = writer.upsert(s);
      switch (r.outcome) {
        case UpsertOutcome::Added: ++here.added; break;
        case UpsertOutcome::Updated: ++here.updated; break;
        case UpsertOutcome::Unchanged: ++here.unchanged; break;
        case UpsertOutcome::Conflict: skip(item, "guid and link of two different stories", r.reason); break;
      }
      if (++sinceCommit >= kCommitEvery) {
        writer.commit();
        sinceCommit = 0;
      }
      if (++done % kProgressEvery == 0) log << "  " << done << " stories read ...\n" << std::flush;
    });
    if (in.bad()) feed.error = "read error";
    if (!feed.error.empty()) {
      log << src.path << ": " << feed.error << "\n";
      ++total.unreadableSources;
      continue;
    }
    if (shown > kSkipsShownPerSource)
      log << "  ... and " << (shown - kSkipsShownPerSource) << " more skipped\n";
    log << src.path << " (" << formatName(feed.format) << "): " << feed.items << " items: " << here.added
        << " added, " << here.updated << " updated, " << here.unchanged << " unchanged, " << here.skipped
        << " skipped\n"
        << std::flush;
    total.added += here.added;
    total.updated += here.updated;
    total.unchanged += here.unchanged;
    total.skipped += here.skipped;
  }
  auto start = std::chrono::steady_clock::now();
  writer.finish();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  log << "index compacted in " << ms.count() << " ms\n";
  log << "summary: " << total.added << " added, " << total.updated << " updated, " << total.unchanged
      << " unchanged, " << total.skipped << " skipped";
  if (!total.skipReasons.empty()) {
    log << " (";
    bool first = true;
    for (const auto& [reason, count] : total.skipReasons) {
      log << (first ? "" : "; ") << count << " " << reason;
      first = false;
    }
    log << ")";
  }
  if (total.unreadableSources) log << "; " << total.unreadableSources << " files could not be read";
  log << "\n";
  return total;
}

}  // namespace orvena::server
