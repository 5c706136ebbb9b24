#pragma once
// The new-insight dialog over the main menu: a name and up to three keywords make a new
// Insight, which the create button stores and opens on the map.
#include <functional>

#include "platform/display.h"
#include "platform/json.h"

namespace insightPopup {

struct Options {
  std::function<void()> onClose;  // the menu shows its help button again
};

// Builds the dialog with a fresh draft as the current Insight; the caller inserts it.
platform::GroupPtr create(Options o = {});

void createInsightName(const std::string& text, bool fromEnd);

// Closes the open dialog as its close control does; false when none is open.
bool close();

// The dialog's state for the simulator's dump; null when no dialog is open.
platform::Json debugState();

}  // namespace insightPopup
