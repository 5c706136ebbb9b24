#pragma once
// The device's own tweet composer (iOS). Offscreen it keeps the text and reports it sent.
#include <functional>
#include <optional>
#include <string>

namespace platform::tweetComposer {

// done gets "sent" or "cancelled" when the composer ends.
void open(const std::string& text, std::function<void(const std::string& result)> done);
// The text last given to the composer in this engine's life.
std::optional<std::string> lastText();

}  // namespace platform::tweetComposer
