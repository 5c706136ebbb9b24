#pragma once
// The XML documents the service sends: the results of a search and a story's content.
#include <string>
#include <string_view>
#include <vector>

#include "server/storyStore.h"

namespace orvena::server {

// `base` is the service's own address, "http://host:port", from which the absolute story
// and short-link addresses of the documents are made.
std::string storyUrl(std::string_view base, std::string_view slug);
std::string shortUrl(std::string_view base, std::string_view code);

// rss > channel > item per hit, in the given order.
std::string resultsDocument(const std::vector<SearchHit>& hits, std::string_view base);
// rss > channel > one item with the story's dodid:content and description.
std::string storyDocument(const Story& story, std::string_view base);

}  // namespace orvena::server
