#pragma once
// The same story syndicated by several sources: one tile per story, naming its sources.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "search/storyFields.h"

namespace syndication {

// The link as the same page is written by every source that carries it: scheme and host in
// lower case, no "www.", no tracking parameters (utm_* and the click ids), no fragment, no
// trailing slash. Empty for an empty link.
std::string normalisedLink(std::string_view link);
// The headline in lower case with its punctuation and runs of blanks folded to single blanks.
std::string normalisedHeadline(std::string_view headline);
// The source of a story, as its link's host names it ("pharmaledger.example"); empty without one.
std::string sourceName(std::string_view link);

struct StoryGroup {
  std::vector<std::size_t> members;  // indices into the stories, in their order; the first leads
  std::vector<std::string> sources;  // distinct source names, in the members' order
};

// Stories with the same normalised link, or the same normalised headline within a day of each
// other, fall into one group (and whatever joins either joins both). Groups come in the order of
// their first story, so relevance keeps ranking them.
std::vector<StoryGroup> groupStories(const std::vector<search::StoryFields>& stories);

// What a tile says of its sources: "3 sources", or nothing for a story from one.
std::string sourcesLabel(const StoryGroup& g);

}  // namespace syndication
