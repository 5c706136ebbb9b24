#pragma once
// One help page in a panel over the current screen.
#include <optional>

#include "platform/display.h"
#include "platform/json.h"

namespace helpPopup {

// The popup at a page, or at the page shown last; the caller puts it into helpLayer.
platform::GroupPtr create(std::optional<int> page = std::nullopt);
int lastPage();
// Whether a popup is open: from its making until its close control, or until the screen under it
// ends and takes it along (setClosed).
bool isOpen();
void setClosed();
// The hint buttons showing now, by topic (1 to 10); each screen clears its own when it ends.
bool hintShown(int topic);
void setHintShown(int topic, bool shown);
// The popup open on the stage, if any.
platform::GroupPtr current();
platform::Json debugState();

}  // namespace helpPopup
