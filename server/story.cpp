#include "server/story.h"

#include <array>
#include <cctype>

namespace orvena::server {
namespace {

constexpr std::array<std::string_view, kCategoryCount> kCategoryNames = {
    "news", "science", "patient", "resources", "jobs"};
constexpr std::array<std::string_view, kMediaTypeCount> kMediaNames = {
    "podcasts", "blogs", "youtube", "twitter", "web"};

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

template <size_t N>
int indexOfName(const std::array<std::string_view, N>& names, std::string_view name) {
  name = trim(name);
  for (size_t i = 0; i < N; ++i)
    if (equalsIgnoringCase(name, names[i])) return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace

std::string_view categoryName(Category c) { return kCategoryNames[static_cast<int>(c) - 1]; }
std::string_view mediaTypeName(MediaType m) { return kMediaNames[static_cast<int>(m) - 1]; }

std::optional<Category> categoryFromName(std::string_view name) {
  int i = indexOfName(kCategoryNames, name);
  if (i == 0) return std::nullopt;
  return static_cast<Category>(i);
}

std::optional<MediaType> mediaTypeFromName(std::string_view name) {
  int i = indexOfName(kMediaNames, name);
  if (i == 0) return std::nullopt;
  return static_cast<MediaType>(i);
}

}  // namespace orvena::server
