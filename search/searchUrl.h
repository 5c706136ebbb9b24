#pragma once
// The one request of the search service: its path and query, built from an Insight.
#include <string>

#include "insights/insight.h"
#include "platform/date.h"

namespace search {

inline constexpr const char* kSearchPath = "/search/single/entry/";

// "2013-3-5T9:7:5": every number without leading zeros.
std::string formatDateTo(const platform::DateTime& now);
// Lower-case names of the Insight's kinds, in enumeration order, joined by an escaped comma.
std::string categoriesParam(const insight::Insight& in);
std::string mediaTypesParam(const insight::Insight& in);
// The Insight's muted words for the muted key, joined by an escaped comma (a comma inside a
// word would split it, so it goes as a blank); "" when there are none.
std::string mutedParam(const insight::Insight& in);
// The path and query; dateFrom is the window start as text, now the moment of sending.
std::string buildSearchPath(const insight::Insight& in, const std::string& dateFrom, const platform::DateTime& now);
// The whole address on a host ("127.0.0.1:9000").
std::string buildSearchUrl(const std::string& site, const insight::Insight& in, const std::string& dateFrom,
                           const platform::DateTime& now);

}  // namespace search
