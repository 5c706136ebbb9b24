#pragma once
// The fields of one story, read from an `item` of a results document.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/date.h"
#include "platform/xml.h"

namespace search {

struct StoryFields {
  int categoryType = 0;  // an insight::Category number, 0 when none is recognised
  int mediaType = 0;     // an insight::Media number, 0 when none is recognised
  std::string text, description, link, shorturl, guid, updated;
  std::optional<double> qaScore = 0.0;  // none when the server's text is not a number
  // The keywords the story matched, as the server names them (why:matched); empty from a
  // server that does not name them.
  std::vector<std::string> matchedKeywords;
  std::vector<std::size_t> keywordSlots;  // of each, in the Insight searched (keywordSlots below)
};

// The slot in the Insight's keywords of each keyword a server named (the same text, else the
// same once case and accents are set aside); for one the Insight does not hold, its own place
// in the list, so that it still gets a colour of its own.
std::vector<std::size_t> keywordSlots(const std::vector<std::string>& matched, const std::vector<std::string>& keywords);

// A server names at most this many keywords of a story, each at most kMaxKeywordBytes long.
inline constexpr std::size_t kMaxMatchedKeywords = 10, kMaxKeywordBytes = 200;

int getCategoryTypeFromXML(const platform::XmlNode& item);
int getMediaTypeFromXML(const platform::XmlNode& item);
// Fills the fields the item holds; a missing element or one without text keeps the default.
void getTileNewsInfoFromXML(StoryFields& fields, const platform::XmlNode& item);

// A number read from the whole text ("0.87"); none for anything else ("n/a", "").
std::optional<double> parseScore(const std::string& text);
// Whether the story's time stamp lies in [windowStart, now]; a story without a stamp lies in no window.
bool inTimeWindow(const std::string& updated, const std::optional<platform::DateTime>& windowStart,
                  const platform::DateTime& now);

}  // namespace search
