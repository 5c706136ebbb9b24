#pragma once
// What the new-insight dialog's entries do, apart from the scene: the draft, the record made
// from a submitted name, keyword entries, the create button's state and its pulse.
#include <optional>
#include <string>
#include <vector>

#include "insights/insight.h"

namespace draftEdits {

inline const std::string kNamePlaceholder = "Add insight name";

// The Insight-shaped draft the dialog starts from (id 0: not a record).
insight::InsightPtr makeDraft(const std::string& serverName);

// One more than the largest id in use; 1 for none.
int nextId(const std::vector<insight::InsightPtr>& insights);

// A submitted name. Blank: no record, the current Insight's name becomes the placeholder.
// Otherwise a new record copied from current, with its own id, a colour from colour and
// the name, which also fills an empty first keyword.
insight::InsightPtr recordFromName(const insight::Insight& current, const std::string& typed, int id, insight::Color colour,
                                   const std::string& serverName);

// A keyword typed into slot (1..): stored at once when the slot lies within the list.
bool typeKeyword(insight::Insight& in, int slot, const std::string& typed);
// A submitted or ended keyword; the event to log when it changed the list.
std::optional<std::string> submitKeyword(insight::Insight& in, int slot, const std::string& typed);

// Creating needs a keyword, a name shown and a record behind it.
bool createEnabled(const insight::Insight& current, const std::string& nameLabel, bool haveRecord);

struct Pulse {
  double phase = -1;
  double alpha = 1;
};
// One frame of the enabled create button's pulse.
Pulse pulseStep(double phase);

}  // namespace draftEdits
