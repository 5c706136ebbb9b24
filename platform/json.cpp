#include "platform/json.h"

namespace platform {

std::optional<Json> parseJson(const std::string& text) {
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

}  // namespace platform
