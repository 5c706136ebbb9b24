#include "editing/draftEdits.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "editing/configEdits.h"
#include "text/utf8.h"

namespace draftEdits {

insight::InsightPtr makeDraft(const std::string& serverName) {
  auto d = std::make_shared<insight::Insight>();
  d->id = 0;
  d->name = "";
  d->keywords = {"", "", ""};
  d->color = insight::Color::Blue;
  d->server = serverName;
  d->timeWindow = insight::TimeWindow::LastSixMonths;
  d->numItems = insight::NumItems::Twenty;
  d->categoriesFilters.clear();
  for (const auto& m : insight::kCategoryNames) d->categoriesFilters.push_back(insight::code(m.value));
  d->mediaFilters.clear();
  for (const auto& m : insight::kMediaNames) d->mediaFilters.push_back(insight::code(m.value));
  d->categoriesFiltersVisible.assign(5, true);
  d->mediaFiltersVisible.assign(5, true);
  return d;
}

int nextId(const std::vector<insight::InsightPtr>& insights) {
  int top = 0;
  for (const auto& in : insights)
    if (in) top = std::max(top, in->id);
  return top + 1;
}

insight::InsightPtr recordFromName(const insight::Insight& current, const std::string& typed, int id, insight::Color colour,
                                   const std::string& serverName) {
  const std::string name = text::utf8::clip(typed, configEdits::kNameBytes);
  if (configEdits::blank(name)) return nullptr;
  insight::Fields f;
  f.color = colour;
  auto rec = insight::newInsight(id, f, serverName);
  rec->copy(&current);
  rec->color = colour;
  rec->name = name;
  if (rec->keywords.empty()) rec->keywords.push_back(name);
  else if (rec->keywords[0].empty()) rec->keywords[0] = name;
  return rec;
}

bool typeKeyword(insight::Insight& in, int slot, const std::string& typed) {
  const std::size_t i = std::size_t(slot - 1);
  if (slot < 1 || i >= in.keywords.size()) return false;
  in.keywords[i] = text::utf8::clip(typed, configEdits::kKeywordBytes);
  return true;
}

std::optional<std::string> submitKeyword(insight::Insight& in, int slot, const std::string& typed) {
  if (slot < 1) return std::nullopt;
  const std::string text = text::utf8::clip(typed, configEdits::kKeywordBytes);
  auto& k = in.keywords;
  const std::size_t i = std::size_t(slot - 1);
  const bool inList = i < k.size();
  if (inList && k[i] == text) return std::nullopt;
  if (!(k.size() > 1 || !text.empty())) return std::nullopt;
  if (!inList) {
    if (!text.empty()) k.push_back(text);
  } else if (text.empty()) {
    k.erase(k.begin() + std::ptrdiff_t(i));
  } else {
    k[i] = text;
  }
  return "Config: Added KeyWord " + text;
}

bool createEnabled(const insight::Insight& current, const std::string& nameLabel, bool haveRecord) {
  const bool keyword = std::any_of(current.keywords.begin(), current.keywords.end(),
                                   [](const std::string& k) { return !k.empty(); });
  return keyword && haveRecord && !nameLabel.empty() && nameLabel != kNamePlaceholder;
}

Pulse pulseStep(double phase) {
  constexpr double twoPi = 2 * std::numbers::pi;
  phase += 0.07;
  if (phase >= twoPi) phase -= twoPi;
  return {phase, std::min(1.0, 0.6 + 0.4 * std::sin(phase))};
}

}  // namespace draftEdits
