#pragma once
// Which stories the map has shown, per Insight, in seenStories.json in the documents folder: a
// story not shown before is new until it is opened or the map has been left twice since.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/json.h"

namespace seenStories {

inline constexpr const char* kFileName = "seenStories.json";
// Stories kept per Insight, the most recently shown; the oldest go first. Far more than one
// result holds, so what is on the map is never forgotten.
inline constexpr std::size_t kMaxPerInsight = 500;
// Times the map is left before a story shown on it is no longer new.
inline constexpr int kLeavesWhileNew = 2;

class Record {
 public:
  // Not shown before, or shown and neither opened nor outlived kLeavesWhileNew leaves of the map.
  bool isNew(int insight, const std::string& guid) const;
  // The stories are on the Insight's map now; those not seen before start their count. Whether
  // the record changed. Stories without a guid are not remembered.
  bool noteShown(int insight, const std::vector<std::string>& guids);
  // The story was opened: it is no longer new. Whether the record changed.
  bool noteOpened(int insight, const std::string& guid);
  // The Insight's map was left: each story it showed counts one leave more. Whether the record changed.
  bool noteLeft(int insight);

  // The Insight is gone: what its map showed goes too, lest a new Insight given its id inherit it.
  bool forget(int insight) { return byInsight_.erase(insight) > 0; }

  platform::Json toJson() const;
  // What a file holds; entries of the wrong shape are skipped, a wrong whole reads as empty.
  static Record fromJson(const platform::Json& j);
  static bool valid(const platform::Json& j);

 private:
  struct Entry {
    std::string guid;
    int leaves = 0;
  };
  std::map<int, std::vector<Entry>> byInsight_;  // each list oldest shown first
};

// The record in the documents folder; empty when there is none (an unreadable file is set aside).
Record load();
bool save(const Record& r);

}  // namespace seenStories
