#pragma once
// The story reader: fetches a story's content document by its guid, chooses the text to
// show, writes the story page file and hands the story to the story popup.
#include <functional>
#include <optional>
#include <string>

#include "platform/net.h"
#include "platform/xml.h"

namespace tileNews {
struct TileNews;
}

namespace storyReader {

// `getArticle` of a tile: opens its story in the popup at once when the tile has its content,
// else fetches it by the tile's guid, writes the page file and keeps the content first.
void getArticle(tileNews::TileNews& tile);
// `close` of a tile: closes the popup when it shows this tile's story.
void close(tileNews::TileNews& tile);

// The text of the document's first `item` under `channel`: its first `dodid:content`, else
// its first `description`, else the tile's own description. None when the document has no
// `channel` or no `item`.
std::optional<std::string> chooseContent(const platform::XmlNode& root, const std::string& tileDescription);

// The content answer: none unless the request succeeded with status 200 and the percent-decoded
// text is a document with an item.
std::optional<std::string> contentFromResponse(const platform::net::Response& r, const std::string& tileDescription);

// The story page: one line of HTML around the content, which goes in unchanged.
std::string pageText(const std::string& content);
// Named after the tile's id: "3.html".
std::string pageFileName(int id);

// Sends the content request to the guid unchanged; done gets the content, or none on failure.
void fetchContent(const std::string& guid, const std::string& tileDescription,
                  std::function<void(std::optional<std::string>)> done);

// The story could not be fetched: the status box says so, raised, for a second; the activity
// indicator goes off and the map takes gestures and taps again.
void showUnavailable();

}  // namespace storyReader
