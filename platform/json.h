#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace platform {
using Json = nlohmann::json;
// Parses the text; none when it is not valid JSON.
std::optional<Json> parseJson(const std::string& text);
}  // namespace platform
