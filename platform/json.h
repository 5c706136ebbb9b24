#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace platform {
using Json = nlohmann::json;
// Deeper than this, a copy or a dump of the document would recurse far enough to overflow
// the stack; nothing the app reads or writes comes near it.
inline constexpr int kMaxJsonDepth = 64;
// Parses the text; none when it is not valid JSON or nests arrays and objects deeper than maxDepth.
std::optional<Json> parseJson(const std::string& text, int maxDepth = kMaxJsonDepth);
}  // namespace platform
