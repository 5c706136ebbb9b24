#include "platform/xml.h"

#include <pugixml.hpp>

namespace platform {

namespace {
// Depth is the element's level below the root (the root is 0). False when the tree nests deeper
// than kXmlMaxDepth: the nodes are built, walked and freed recursively, one stack frame a level.
bool convert(const pugi::xml_node& n, int depth, XmlNode& out) {
  if (depth > kXmlMaxDepth) return false;
  out.name = n.name();
  std::string text;
  bool hasText = false;
  for (auto c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) {
      out.children.emplace_back();
      if (!convert(c, depth + 1, out.children.back())) return false;
    } else if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
      text += c.value();
      hasText = true;
    }
  }
  if (hasText) out.value = std::move(text);
  return true;
}
}  // namespace

std::optional<XmlNode> parseXml(const std::string& text, std::size_t maxBytes) {
  if (text.size() > maxBytes) return std::nullopt;
  // No XML document holds a NUL character, and the parser would end the text at it unseen.
  if (text.find('\0') != std::string::npos) return std::nullopt;
  pugi::xml_document doc;
  // Doctype is skipped, never expanded: pugixml reads no external entity.
  // Parsed as a fragment so that text outside the root element shows, and is refused below.
  const unsigned opts = (pugi::parse_default & ~pugi::parse_doctype) | pugi::parse_fragment;
  const auto res = doc.load_buffer(text.data(), text.size(), opts, pugi::encoding_utf8);
  if (!res) return std::nullopt;
  // A document has exactly one root element and no text outside it.
  int elements = 0;
  for (auto c = doc.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) ++elements;
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) return std::nullopt;
  }
  if (elements != 1) return std::nullopt;
  const pugi::xml_node root = doc.document_element();
  if (!root) return std::nullopt;
  XmlNode out;
  if (!convert(root, 0, out)) return std::nullopt;
  return out;
}

}  // namespace platform
