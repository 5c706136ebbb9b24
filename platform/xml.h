#pragma once
// XML as plain nodes: names exactly as written (prefix included, no namespace
// processing), element text, ordered children. No DTD or external entity is read.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct XmlNode {
  std::string name;
  std::optional<std::string> value;  // the element's text, none when it has none
  std::vector<XmlNode> children;
};

inline constexpr std::size_t kXmlMaxBytes = 8 * 1024 * 1024;
// The document's root element; none when the text is not well-formed or exceeds maxBytes.
std::optional<XmlNode> parseXml(const std::string& text, std::size_t maxBytes = kXmlMaxBytes);

}  // namespace platform
