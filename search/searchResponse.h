#pragma once
// Reading the answer of the search service into a results document.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/xml.h"

namespace search {

using Document = std::shared_ptr<const platform::XmlNode>;

// Percent-decoded first; a text that only parses as sent is taken as sent, so escapes that
// decode into markup never empty a valid document. Null when neither parses.
Document parseResponse(const std::string& text);
// The root has a `channel`: an answer of the search service, with or without items.
bool isResultsDocument(const Document& doc);
// The `item` children of the root's `channel`, in document order; empty for anything that is
// not a results document (no root, no channel, an error page).
std::vector<const platform::XmlNode*> resultItems(const Document& doc);
// How many stories the server left out for the Insight's muted words (the channel's
// why:muted); none when it does not say (an older server, or no muted words sent).
std::optional<int> mutedLeftOut(const Document& doc);

}  // namespace search
