/*
 * Turns the text of an answer into a shared XML tree and reads what the callers need from it. The
 * readers accept a null document, so the result of a failed parse can be handed straight to them.
 */
#include "search/searchResponse.h"

#include "platform/net.h"

namespace search {

Document parseResponse(const std::string& text) {
  if (auto d = platform::parseXml(platform::net::percentDecode(text))) return std::make_shared<platform::XmlNode>(std::move(*d));
  if (auto d = platform::parseXml(text)) return std::make_shared<platform::XmlNode>(std::move(*d));
  return nullptr;
}

bool isResultsDocument(const Document& doc) {
  if (!doc) return false;
  for (const auto& c : doc->children)
    if (c.name == "channel") return true;
  return false;
}

std::vector<const platform::XmlNode*> resultItems(const Document& doc) {
  // These point into the tree, so the caller must keep the document alive while using them.
  std::vector<const platform::XmlNode*> items;
  if (!doc) return items;
  for (const auto& c : doc->children) {
    if (c.name != "channel") continue;
    for (const auto& i : c.children)
      if (i.name == "item") items.push_back(&i);
    // Only the first channel counts.
    break;
  }
  return items;
}

std::optional<int> mutedLeftOut(const Document& doc) {
  if (!doc) return std::nullopt;
  for (const auto& c : doc->children) {
    if (c.name != "channel") continue;
    for (const auto& e : c.children) {
      if (e.name != "why:muted" || !e.value) continue;
      const std::string& v = *e.value;
      // Nine digits at most, so stoi cannot overflow an int; "-1" or "1 2" gives none.
      if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
      return std::stoi(v);
    }
    break;
  }
  return std::nullopt;
}

}  // namespace search
