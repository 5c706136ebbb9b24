/*
 * Keeps, for each Insight, the guids of stories already shown and how often the Insight was left
 * since, which decides whether a story still counts as new. A story stops being new once its count
 * reaches kLeavesWhileNew, and opening it sets that count at once. Each list runs from oldest to
 * newest shown and is trimmed at the front to kMaxPerInsight. The note functions return whether
 * the record was altered, and nothing reaches storage until save is called.
 */
#include "shell/seenStories.h"

#include <algorithm>

#include "platform/storage.h"
#include "shell/userState.h"

namespace seenStories {

using platform::Json;

// A story or Insight without an entry is new; an empty guid never is, as it cannot be tracked.
bool Record::isNew(int insight, const std::string& guid) const {
  if (guid.empty()) return false;
  const auto it = byInsight_.find(insight);
  if (it == byInsight_.end()) return true;
  for (const auto& e : it->second)
    if (e.guid == guid) return e.leaves < kLeavesWhileNew;
  return true;
}

// A known story moves to the end with its count kept: showing A when the list is A, B gives B, A.
// Showing both A and B again ends in the old order but still returns true.
bool Record::noteShown(int insight, const std::vector<std::string>& guids) {
  auto& list = byInsight_[insight];
  const auto before = list.size();
  bool changed = false;
  for (const auto& g : guids) {
    if (g.empty()) continue;
    auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.guid == g; });
    if (it == list.end()) {
      list.push_back({g, 0});
      changed = true;
    } else if (it + 1 != list.end()) {
      // Shown again: the newest, so the bound forgets it last.
      Entry e = std::move(*it);
      list.erase(it);
      list.push_back(std::move(e));
      changed = true;
    }
  }
  if (list.size() > kMaxPerInsight) list.erase(list.begin(), list.end() - std::ptrdiff_t(kMaxPerInsight));
  // The lookup above creates an empty list for an unknown Insight; it is taken out again if no
  // usable guid came.
  if (list.empty() && before == 0) byInsight_.erase(insight);
  return changed;
}

// A known story keeps its place in the list; an unknown one is added already at the limit, so it
// never shows as new.
bool Record::noteOpened(int insight, const std::string& guid) {
  if (guid.empty()) return false;
  auto& list = byInsight_[insight];
  auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.guid == guid; });
  if (it == list.end()) {
    list.push_back({guid, kLeavesWhileNew});
    if (list.size() > kMaxPerInsight) list.erase(list.begin());
    return true;
  }
  if (it->leaves >= kLeavesWhileNew) return false;
  it->leaves = kLeavesWhileNew;
  return true;
}

// Counts one leave for each story still below the limit, so a story at kLeavesWhileNew - 1 stops
// being new here. Returns false once all have reached it.
bool Record::noteLeft(int insight) {
  const auto it = byInsight_.find(insight);
  if (it == byInsight_.end()) return false;
  bool changed = false;
  for (auto& e : it->second)
    if (e.leaves < kLeavesWhileNew) {
      ++e.leaves;
      changed = true;
    }
  return changed;
}

// {"<insight id>": [{"guid": "...", "leaves": 0}, ...], ...}, each list oldest shown first.
Json Record::toJson() const {
  // Starts as an object, so an empty record is written as {} and passes valid when read back.
  Json j = Json::object();
  for (const auto& [insight, list] : byInsight_) {
    Json a = Json::array();
    for (const auto& e : list) a.push_back({{"guid", e.guid}, {"leaves", e.leaves}});
    j[std::to_string(insight)] = std::move(a);
  }
  return j;
}

// Skips malformed parts one by one, so a single bad entry does not lose the rest.
Record Record::fromJson(const Json& j) {
  Record r;
  if (!j.is_object()) return r;
  for (auto it = j.begin(); it != j.end(); ++it) {
    int insight = 0;
    try {
      std::size_t used = 0;
      insight = std::stoi(it.key(), &used);
      // The whole key must be a number: for "12x" stoi reads two of three characters, so the key
      // is skipped.
      if (used != it.key().size()) continue;
    } catch (...) {
      continue;
    }
    if (!it->is_array()) continue;
    auto& list = r.byInsight_[insight];
    for (const auto& e : *it) {
      const auto g = e.is_object() ? e.find("guid") : e.end();
      const auto l = e.is_object() ? e.find("leaves") : e.end();
      if (g == e.end() || !g->is_string() || g->get_ref<const std::string&>().empty()) continue;
      // A negative count becomes 0 and one above the limit becomes the limit; a missing or
      // non-integer count is 0.
      const int leaves = l != e.end() && l->is_number_integer() ? int(std::clamp<long long>(l->get<long long>(), 0, kLeavesWhileNew)) : 0;
      if (std::none_of(list.begin(), list.end(), [&](const Entry& x) { return x.guid == *g; }))
        list.push_back({g->get<std::string>(), leaves});
    }
    if (list.size() > kMaxPerInsight) list.erase(list.begin(), list.end() - std::ptrdiff_t(kMaxPerInsight));
  }
  return r;
}

// Checks the outer kind only; fromJson deals with what lies inside.
bool Record::valid(const Json& j) { return j.is_object(); }

Record load() {
  // No resource copy exists: a fresh user has seen nothing.
  if (auto j = shell::loadDocumentsState(kFileName, Record::valid)) return Record::fromJson(*j);
  return {};
}

bool save(const Record& r) { return platform::storage::write(kFileName, r.toJson().dump()); }

}  // namespace seenStories
