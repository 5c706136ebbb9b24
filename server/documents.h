#pragma once
// The XML documents the service sends: the results of a search and a story's content.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/storyStore.h"

namespace orvena::server {

// `base` is the service's own address, "http://host:port", from which the absolute story
// and short-link addresses of the documents are made.
std::string storyUrl(std::string_view base, std::string_view slug);
std::string shortUrl(std::string_view base, std::string_view code);

// The element namespace of what a request may ask for beyond the first protocol.
inline constexpr std::string_view kWhyNamespace = "urn:orvena:why";

struct ResultsExtras {
  // Per hit, the keywords it holds: its why:matched, one why:keyword each (none when empty).
  std::vector<std::vector<std::string>> matched;
  std::optional<std::size_t> leftOut;  // the channel's why:muted
};

// rss > channel > item per hit, in the given order. The extras' elements declare their
// namespace on themselves, so that taking them out leaves the first protocol's document byte
// for byte (which is what no extras give).
std::string resultsDocument(const std::vector<SearchHit>& hits, std::string_view base, const ResultsExtras& extras = {});
// rss > channel > one item with the story's dodid:content and description.
std::string storyDocument(const Story& story, std::string_view base);

}  // namespace orvena::server
