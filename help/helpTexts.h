#pragma once
// The ten help pages, shared by the help popup and the help screen.
#include <string>

namespace helpTexts {

inline constexpr int kNumPages = 10;
// Page 1..10; page 1 has no text (its picture explains it). The popup's page 4
// speaks of "an Insight", the screen's of "any Insight".
std::string page(int p, bool forPopup);

}  // namespace helpTexts
