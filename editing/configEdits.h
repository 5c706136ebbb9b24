#pragma once
// What the configure panel's entries do to the Insight, apart from the scene: name, keywords,
// filters, colour, and the size and frame of the text inputs.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "insights/insight.h"

namespace configEdits {

inline constexpr std::size_t kNameBytes = 30, kKeywordBytes = 100;
inline const std::string kAddKeyword = "Add Keyword";

// True when nothing is left once the spaces are taken out.
bool blank(const std::string& text);

// A submitted name: cut to 30 bytes; it replaces the name when not empty and different.
// True when the Insight changed (and must be saved).
bool applyName(insight::Insight& in, const std::string& typed);

struct KeywordEffect {
  std::optional<std::string> event;  // analytics event to log
  bool saveAndSearch = false;
};
// A submitted keyword for slot (1..3).
KeywordEffect applyKeyword(insight::Insight& in, int slot, const std::string& typed);

// The muted words' box: its prompt, and the words as one line, separated by commas.
inline const std::string kAddMutedWords = "Add Muted Words";
inline constexpr std::size_t kMaxMutedWords = 20;
// "gossip, celebrity news": what the box shows and the input starts with.
std::string mutedWordsText(const insight::Insight& in);
// The submitted line, split at its commas: each word trimmed, cut to kKeywordBytes, blanks and
// repeats (ignoring case and accents) dropped, at most kMaxMutedWords. True when the words changed.
bool applyMutedWords(insight::Insight& in, const std::string& typed);

// The boxes of one filter family in enumeration order (index 0 is value 1).
using Boxes = std::array<bool, 5>;
// Rebuilds the family's list from the checked boxes (every flag of it visible again) and
// returns the events of the boxes that changed.
std::vector<std::string> applyMediaFilters(insight::Insight& in, const Boxes& checked);
std::vector<std::string> applyCategoryFilters(insight::Insight& in, const Boxes& checked);
// The one checked box of a family cannot be unchecked; with more, every box can change.
Boxes enabledBoxes(const Boxes& checked);
Boxes mediaBoxes(const insight::Insight& in);
Boxes categoryBoxes(const insight::Insight& in);

insight::Color nextColor(insight::Color color);

// The input font: small on a device with fewer pixels than the content, else large;
// on Android, from the display's width when it is known.
double inputFontSize(double small, double large, bool android, double androidInches, double contentScale);

struct Frame {
  double x = 0, y = 0, w = 0, h = 0;  // top-left corner and size
};
// The text field inside its black backdrop.
struct FieldInset {
  double left, top, narrower, shorter;      // elsewhere
  double androidTaller, androidBelowTop;    // on Android: the backdrop's full width
};
inline constexpr FieldInset kPanelInset{10, 5, 20, 10, 10, 0};
inline constexpr FieldInset kDialogInset{15, 10, 38, 20, 10, 2};
Frame fieldFrame(const Frame& backdrop, const FieldInset& inset, bool android);

}  // namespace configEdits
