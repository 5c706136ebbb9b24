#pragma once
// Text for the service's XML documents.
#include <string>
#include <string_view>

namespace orvena::server {

// Appends `text` as XML character data (also safe inside a double-quoted attribute):
// markup characters become entities; bytes that are not valid UTF-8 become U+FFFD and
// characters XML 1.0 forbids are dropped, so any stored text gives a well-formed document.
// The app percent-decodes a whole response before parsing it, so every "%" is sent as "%25"
// and comes back unchanged.
void appendXmlText(std::string& out, std::string_view text);

// Returns `text` as valid UTF-8 with invalid sequences replaced by U+FFFD.
std::string validUtf8(std::string_view text);

}  // namespace orvena::server
