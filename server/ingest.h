#pragma once
// Reading feed files into the index, with progress and a summary.
#include <cstdint>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/feeds.h"
#include "server/storyStore.h"

namespace orvena::server {

struct ManifestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct FeedSource {
  std::string path;
  FeedDefaults defaults;
};

// A manifest is a JSON file:
//   {"sources": [{"file": "feeds/pharma.xml", "category": "news", "mediatype": "web"},
//                {"file": "feeds/podcast.atom", "mediatype": "podcasts"},
//                {"file": "corpus/stories.jsonl"}]}
// Relative file names are relative to the manifest's folder. Throws ManifestError.
std::vector<FeedSource> readManifest(const std::string& path);

// Every *.jsonl file of the folder, by name. Throws ManifestError when there is none.
std::vector<FeedSource> corpusSources(const std::string& folder);

struct IngestSummary {
  int added = 0, updated = 0, unchanged = 0, skipped = 0;
  int unreadableSources = 0;
  std::map<std::string, int> skipReasons;
};

// Reads the sources in order into the writer. An item whose guid or link repeats an earlier
// item of the same run is skipped; items already in the index are updated in place. Writes
// one line per source, each skipped item (the first few per source) and the summary to
// `log`.
IngestSummary ingest(StoryWriter& writer, const std::vector<FeedSource>& sources, std::int64_t now,
                     std::ostream& log);

}  // namespace orvena::server
