#pragma once
// A story as the search service keeps it, and the names of its categories and media types.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvena::server {

// Values follow the app's filter enumerations (News 1 ... Jobs 5, Podcasts 1 ... Web 5).
enum class Category : std::uint8_t { News = 1, Science, Patient, Resources, Jobs };
enum class MediaType : std::uint8_t { Podcasts = 1, Blogs, Youtube, Twitter, Web };

inline constexpr int kCategoryCount = 5;
inline constexpr int kMediaTypeCount = 5;

// The lower-case names the app sends in its queries and looks for in result items.
std::string_view categoryName(Category c);
std::string_view mediaTypeName(MediaType m);
// Case-insensitive, surrounding blanks ignored; none for any other text.
std::optional<Category> categoryFromName(std::string_view name);
std::optional<MediaType> mediaTypeFromName(std::string_view name);

struct Story {
  std::int64_t id = 0;
  std::string slug;        // url-safe key of the story document: /story/<slug>
  std::string shortCode;   // key of the short link: /s/<code>
  std::string sourceGuid;  // identity of the story at its source, for deduplication
  std::string link;        // the story's own web page
  std::string title;
  std::string description;  // plain text
  std::string content;      // full text; may hold HTML markup
  Category category = Category::News;
  MediaType mediaType = MediaType::Web;
  std::int64_t published = 0;  // seconds since the epoch (UTC)
};

}  // namespace orvena::server
