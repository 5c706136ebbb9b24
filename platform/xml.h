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
// Levels of elements below the root; a results document has five.
inline constexpr int kXmlMaxDepth = 256;
// The document's root element; none when the text is not well-formed, exceeds maxBytes or
// nests deeper than kXmlMaxDepth.
std::optional<XmlNode> parseXml(const std::string& text, std::size_t maxBytes = kXmlMaxBytes);

}  // namespace platform
