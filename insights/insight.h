#pragma once
// The Insight: one saved topic search of the user, its enumerations and its file.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/date.h"

namespace insight {

// The Insight's enumerations. The .eye file and the dump write their numbers; the edition file
// may give a member by the name in its table below ("BLUE", "LAST_MONTH").
enum class Color { Blue, Green, Orange, Purple, Red, Yellow };
enum class TimeWindow { LastWeek, LastMonth, LastThreeMonths, LastSixMonths };
enum class NumItems { Three, Ten, Twenty };
// Filters and a story's kinds are kept as these numbers: a file or a result may carry one that
// is none of them, and it is kept as it came.
enum class Category { News = 1, Science, Patient, Resources, Jobs };
enum class Media { Podcasts = 1, Blogs, Youtube, Twitter, Web };

inline constexpr int kNumColors = 6, kNumTimeWindows = 4, kNumNumItems = 3, kNumCategories = 5, kNumMedia = 5;

template <class E>
struct Member {
  const char* name;
  E value;
};
inline constexpr Member<Color> kColorNames[] = {{"BLUE", Color::Blue},     {"GREEN", Color::Green},
                                                 {"ORANGE", Color::Orange}, {"PURPLE", Color::Purple},
                                                 {"RED", Color::Red},       {"YELLOW", Color::Yellow}};
inline constexpr Member<TimeWindow> kTimeWindowNames[] = {{"LAST_WEEK", TimeWindow::LastWeek},
                                                           {"LAST_MONTH", TimeWindow::LastMonth},
                                                           {"LAST_THREE_MONTHS", TimeWindow::LastThreeMonths},
                                                           {"LAST_SIX_MONTHS", TimeWindow::LastSixMonths}};
inline constexpr Member<NumItems> kNumItemsNames[] = {
    {"THREE", NumItems::Three}, {"TEN", NumItems::Ten}, {"TWENTY", NumItems::Twenty}};
inline constexpr Member<Category> kCategoryNames[] = {{"NEWS", Category::News},       {"SCIENCE", Category::Science},
                                                       {"PATIENT", Category::Patient}, {"RESOURCES", Category::Resources},
                                                       {"JOBS", Category::Jobs}};
inline constexpr Member<Media> kMediaNames[] = {{"PODCASTS", Media::Podcasts}, {"BLOGS", Media::Blogs},
                                                 {"YOUTUBE", Media::Youtube},   {"TWITTER", Media::Twitter},
                                                 {"WEB", Media::Web}};

// The number of a member, as files and the dump write it.
template <class E>
constexpr int code(E e) {
  return static_cast<int>(e);
}
// The member of a table with that name; none for another name.
template <class E, std::size_t N>
std::optional<E> byName(const Member<E> (&table)[N], const std::string& name) {
  for (const auto& m : table)
    if (name == m.name) return m.value;
  return std::nullopt;
}

// The most Insights the user keeps.
inline constexpr int kMaxInsights = 3;

// Labels by value (1..5); "" outside the range.
const std::string& categoryString(int value);
const std::string& mediaString(int value);
// A filter's picture without folder and ending ("categoriesTab_yellow", "mediaTab_web"); ""
// outside the range.
const std::string& categoryPicture(int value);
const std::string& mediaPicture(int value);

struct Insight {
  int id = 0;
  std::string name;
  Color color = Color::Blue;
  std::string server;
  TimeWindow timeWindow = TimeWindow::LastMonth;
  NumItems numItems = NumItems::Twenty;
  std::vector<std::string> keywords;
  std::vector<int> categoriesFilters;
  std::vector<bool> categoriesFiltersVisible;
  std::vector<int> mediaFilters;
  std::vector<bool> mediaFiltersVisible;
  // Stories holding every word of one of these are left out of the Insight's map.
  std::vector<std::string> mutedWords;

  std::string fileName() const { return std::to_string(id) + ".eye"; }
  bool load();
  bool save() const;
  bool del() const;
  void copy(const Insight* other);

  int checkCategoriesFilter(int c) const;
  bool getCategoriesFilterVisible(int c) const;
  void setCategoriesFilterVisible(int c, bool v);
  bool addCategoriesFilter(int c);
  bool removeCategoriesFilter(int c);
  void removeAllCategoriesFilters();
  int checkMediaFilter(int m) const;
  bool getMediaFilterVisible(int m) const;
  void setMediaFilterVisible(int m, bool v);
  bool addMediaFilter(int m);
  bool removeMediaFilter(int m);
  void removeAllMediaFilters();

  std::string getStringDateTimeWindow() const;
  std::optional<platform::DateTime> getDateTimeWindow() const;
};
using InsightPtr = std::shared_ptr<Insight>;

// Named fields for newInsight; those left empty take the defaults.
struct Fields {
  std::optional<std::string> name;
  std::optional<Color> color;
  std::optional<TimeWindow> timeWindow;
  std::optional<NumItems> numItems;
  std::optional<std::vector<std::string>> keywords;
  std::optional<std::vector<int>> categoriesFilters, mediaFilters;
  std::optional<std::vector<std::string>> mutedWords;
};
// The server is always the edition's, whatever the caller passes.
InsightPtr newInsight(int id, const Fields& f, const std::string& serverName);

// The line format of a .eye file; none when the text cannot be read as one. After the media
// filters come optional groups, each a name line, a count line and that many lines (muted
// words: "muted"); a file without them reads as having none, and a reader that stops at the
// media filters reads the rest of the file as before. A group of another name is skipped.
std::string serialize(const Insight& in);
bool deserialize(const std::string& text, Insight& out);

// The name line of the muted words' group.
inline constexpr const char* kMutedGroup = "muted";

// Start of a time window on a given day, e.g. "2013-3-5T00:00:00"; "" for an unknown window.
std::string windowStart(TimeWindow timeWindow, const platform::DateTime& today);

}  // namespace insight
