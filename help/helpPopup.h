#pragma once
// One help page in a panel over the current screen.
#include <optional>

#include "platform/display.h"
#include "platform/json.h"

namespace helpPopup {

// The popup at a page, or at the page shown last; the caller puts it into helpLayer.
platform::GroupPtr create(std::optional<int> page = std::nullopt);
int lastPage();
// The popup open on the stage, if any.
platform::GroupPtr current();
platform::Json debugState();

}  // namespace helpPopup
