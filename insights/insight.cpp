/*
 * Builds an Insight from optional fields, keeps its filters, and turns it into lines of text and
 * back for its file. Saving writes what serialize produces and loading feeds the file to
 * deserialize, so the two must agree on the order of fields. Each filter list runs in step with a
 * list of visibility flags, and the shared helpers change both together. The time window is kept
 * as a choice and becomes a date only when asked for.
 */
#include "insights/insight.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/device.h"
#include "platform/storage.h"
#include "text/utf8.h"

namespace insight {

// Slot 0 holds the empty label, which also answers for values outside 1..5: 2 gives "Science", 9
// gives "". The table is static, so the returned reference stays valid after the call.
const std::string& categoryString(int v) {
  static const std::string s[] = {"", "News", "Science", "Patient", "Resources", "Jobs"};
  return v >= 1 && v <= 5 ? s[v] : s[0];
}
const std::string& mediaString(int v) {
  static const std::string s[] = {"", "Podcasts", "Blogs", "Youtube", "Twitter", "Web"};
  return v >= 1 && v <= 5 ? s[v] : s[0];
}

const std::string& categoryPicture(int v) {
  static const std::string s[] = {"",
                                  "categoriesTab_yellow",
                                  "categoriesTab_lightBlue",
                                  "categoriesTab_purple",
                                  "categoriesTab_red",
                                  "categoriesTab_darkBlue"};
  return v >= 1 && v <= 5 ? s[v] : s[0];
}
const std::string& mediaPicture(int v) {
  static const std::string s[] = {"", "mediaTab_podcasts", "mediaTab_blogs", "mediaTab_youtube", "mediaTab_twitter",
                                  "mediaTab_web"};
  return v >= 1 && v <= 5 ? s[v] : s[0];
}

// Texts are cleaned on the way in, and filters go through the add methods, so duplicates collapse
// and each filter starts visible: {2, 2, 5} becomes {2, 5} with two true flags.
InsightPtr newInsight(int id, const Fields& f, const std::string& serverName) {
  auto in = std::make_shared<Insight>();
  in->id = id;
  in->name = text::utf8::oneLine(text::utf8::valid(f.name.value_or("")));
  // Without a given colour one is drawn at random, so two calls with the same fields can differ;
  // the struct's own default of Blue is not used here.
  in->color = f.color ? *f.color : static_cast<Color>(platform::random::integer(0, kNumColors - 1));
  in->server = serverName;
  in->timeWindow = f.timeWindow.value_or(TimeWindow::LastMonth);
  in->numItems = f.numItems.value_or(NumItems::Twenty);
  if (f.keywords)
    for (const auto& k : *f.keywords) in->keywords.push_back(text::utf8::oneLine(text::utf8::valid(k)));
  if (f.categoriesFilters)
    for (int c : *f.categoriesFilters) in->addCategoriesFilter(c);
  if (f.mediaFilters)
    for (int m : *f.mediaFilters) in->addMediaFilter(m);
  if (f.mutedWords)
    for (const auto& w : *f.mutedWords) in->mutedWords.push_back(text::utf8::oneLine(text::utf8::valid(w)));
  return in;
}

// ---- filters ----

namespace {
// Counts from 1 so that 0 can mean absent and the result can serve as a condition: in {3, 5}, 5
// gives 2 and 4 gives 0. Callers subtract 1 to get an index.
int position(const std::vector<int>& v, int x) {
  auto it = std::find(v.begin(), v.end(), x);
  return it == v.end() ? 0 : int(it - v.begin()) + 1;
}
// Both lists grow together, which keeps flag i belonging to filter i. A duplicate changes nothing,
// so a hidden filter that is added again stays hidden.
bool addTo(std::vector<int>& v, std::vector<bool>& vis, int x) {
  if (position(v, x)) return false;
  v.push_back(x);
  vis.push_back(true);
  return true;
}
// Erases the same index from both lists, or the later flags would slide onto the wrong filters.
// Removing 4 from {1, 4, 5} with flags {true, false, true} finds position 2, erases index 1, and
// leaves {1, 5} with {true, true}.
bool removeFrom(std::vector<int>& v, std::vector<bool>& vis, int x) {
  const int p = position(v, x);
  if (!p) return false;
  v.erase(v.begin() + (p - 1));
  // The lists are public members and could differ in length, so the flag's index is checked before
  // use.
  if (std::size_t(p - 1) < vis.size()) vis.erase(vis.begin() + (p - 1));
  return true;
}
// A filter that is absent, or has no flag, counts as not visible.
bool visibleIn(const std::vector<int>& v, const std::vector<bool>& vis, int x) {
  const int p = position(v, x);
  return p && std::size_t(p - 1) < vis.size() && vis[std::size_t(p - 1)];
}
void setVisibleIn(const std::vector<int>& v, std::vector<bool>& vis, int x, bool on) {
  const int p = position(v, x);
  if (p && std::size_t(p - 1) < vis.size()) vis[std::size_t(p - 1)] = on;
}
}  // namespace

// Gives the position counted from 1, not an index; 0 means the filter is not set.
int Insight::checkCategoriesFilter(int c) const { return position(categoriesFilters, c); }
bool Insight::getCategoriesFilterVisible(int c) const { return visibleIn(categoriesFilters, categoriesFiltersVisible, c); }
void Insight::setCategoriesFilterVisible(int c, bool v) { setVisibleIn(categoriesFilters, categoriesFiltersVisible, c, v); }
bool Insight::addCategoriesFilter(int c) { return addTo(categoriesFilters, categoriesFiltersVisible, c); }
bool Insight::removeCategoriesFilter(int c) { return removeFrom(categoriesFilters, categoriesFiltersVisible, c); }
void Insight::removeAllCategoriesFilters() { categoriesFilters.clear(); categoriesFiltersVisible.clear(); }
int Insight::checkMediaFilter(int m) const { return position(mediaFilters, m); }
bool Insight::getMediaFilterVisible(int m) const { return visibleIn(mediaFilters, mediaFiltersVisible, m); }
void Insight::setMediaFilterVisible(int m, bool v) { setVisibleIn(mediaFilters, mediaFiltersVisible, m, v); }
bool Insight::addMediaFilter(int m) { return addTo(mediaFilters, mediaFiltersVisible, m); }
bool Insight::removeMediaFilter(int m) { return removeFrom(mediaFilters, mediaFiltersVisible, m); }
void Insight::removeAllMediaFilters() { mediaFilters.clear(); mediaFiltersVisible.clear(); }

// The id is left out on purpose of the list below: it names the file, so the target keeps saving
// to its own. The visibility flags are copied, although serialize does not write them. Null
// changes nothing.
void Insight::copy(const Insight* o) {
  if (!o) return;
  name = o->name;
  color = o->color;
  server = o->server;
  timeWindow = o->timeWindow;
  numItems = o->numItems;
  keywords = o->keywords;
  categoriesFilters = o->categoriesFilters;
  categoriesFiltersVisible = o->categoriesFiltersVisible;
  mediaFilters = o->mediaFilters;
  mediaFiltersVisible = o->mediaFiltersVisible;
  mutedWords = o->mutedWords;
}

// ---- file ----

std::string serialize(const Insight& in) {
  std::string s;
  // One field a line: a line feed inside a text would shift every field after it.
  auto line = [&](const std::string& v) { s += text::utf8::oneLine(v); s += '\n'; };
  auto num = [&](long v) { line(std::to_string(v)); };
  // This order is the file format, and deserialize reads the same sequence; moving a line here
  // makes existing files unreadable.
  line(in.name);
  num(code(in.color));
  line(in.server);
  num(code(in.timeWindow));
  num(code(in.numItems));
  num(long(in.keywords.size()));
  for (const auto& k : in.keywords) line(k);
  // Only the filter numbers are written, not their flags, so a filter hidden at saving is visible
  // after loading.
  num(long(in.categoriesFilters.size()));
  for (int c : in.categoriesFilters) num(c);
  num(long(in.mediaFilters.size()));
  for (int m : in.mediaFilters) num(m);
  // Only when there are some: a file without muted words keeps the bytes it always had.
  if (!in.mutedWords.empty()) {
    line(kMutedGroup);
    num(long(in.mutedWords.size()));
    for (const auto& w : in.mutedWords) line(w);
  }
  return s;
}

namespace {
// A cursor over the text. It holds a reference, so the text must outlive it.
struct Lines {
  const std::string& t;
  std::size_t pos = 0;
  bool next(std::string& out) {
    if (pos >= t.size()) return false;
    const std::size_t e = t.find('\n', pos);
    if (e == std::string::npos) return false;  // a line without its line feed is truncated
    out = t.substr(pos, e - pos);
    pos = e + 1;
    return true;
  }
  // Takes a whole line as one number in lo..hi. The end pointer check refuses "12x", where parsing
  // stops after 12. On a range failure v already holds the refused value, so callers must not use
  // it after false.
  bool number(long& v, long lo, long hi) {
    std::string l;
    if (!next(l) || l.empty()) return false;
    const auto r = std::from_chars(l.data(), l.data() + l.size(), v);
    return r.ec == std::errc() && r.ptr == l.data() + l.size() && v >= lo && v <= hi;
  }
};
}  // namespace

bool deserialize(const std::string& text, Insight& out) {
  // Fields are read in order; what comes before a fault is kept, the rest keeps its defaults.
  Lines r{text};
  std::string s;
  long v = 0, n = 0;
  // Texts are drawn and sent: bytes that are no UTF-8 are replaced before they are used.
  if (!r.next(s)) return false;
  out.name = text::utf8::valid(s);
  // The range is checked before the cast, so the enum can only take one of its named members.
  if (!r.number(v, 0, kNumColors - 1)) return false;
  out.color = static_cast<Color>(v);
  if (!r.next(s)) return false;
  out.server = text::utf8::valid(s);
  if (!r.number(v, 0, kNumTimeWindows - 1)) return false;
  out.timeWindow = static_cast<TimeWindow>(v);
  if (!r.number(v, 0, kNumNumItems - 1)) return false;
  out.numItems = static_cast<NumItems>(v);
  if (!r.number(n, 0, 1000)) return false;
  // Collected aside and assigned once complete: a file cut off within the keywords leaves
  // out.keywords as it was.
  std::vector<std::string> kws;
  for (long i = 0; i < n; ++i) {
    if (!r.next(s)) return false;
    kws.push_back(text::utf8::valid(s));
  }
  out.keywords = kws;
  // A scratch Insight, so that the add methods drop duplicates and build the flags: a count of 3
  // with 1, 1, 4 gives {1, 4}, both visible. Each list is handed to out only when it was read to
  // its end.
  Insight lists;
  if (!r.number(n, 0, 1000)) return false;
  for (long i = 0; i < n; ++i) {
    if (!r.number(v, -1000000, 1000000)) return false;
    lists.addCategoriesFilter(int(v));
  }
  out.categoriesFilters = lists.categoriesFilters;
  out.categoriesFiltersVisible = lists.categoriesFiltersVisible;
  if (!r.number(n, 0, 1000)) return false;
  for (long i = 0; i < n; ++i) {
    if (!r.number(v, -1000000, 1000000)) return false;
    lists.addMediaFilter(int(v));
  }
  out.mediaFilters = lists.mediaFilters;
  out.mediaFiltersVisible = lists.mediaFiltersVisible;
  // A file may have no muted group, so words already in out must go first.
  out.mutedWords.clear();
  while (r.pos < text.size()) {
    std::string name;
    if (!r.next(name) || !r.number(n, 0, 1000)) return false;
    std::vector<std::string> group;
    for (long i = 0; i < n; ++i) {
      if (!r.next(s)) return false;
      group.push_back(text::utf8::valid(s));
    }
    // A group of another name has had its lines consumed by now, so the next read starts at the
    // following name line. If "muted" occurs twice, the later group wins.
    if (name == kMutedGroup) out.mutedWords = std::move(group);
  }
  return true;
}

// False covers three cases: no file, which is silent; a file that exists but cannot be read; and
// one that fails to parse. The last two are logged and set aside. After a parse failure this
// object keeps the fields read before the fault.
bool Insight::load() {
  const auto text = platform::storage::read(fileName());
  if (!text) {
    if (platform::storage::exists(fileName())) {
      platform::log::warn("unreadable " + fileName() + "; defaults used");
      platform::storage::setAside(fileName());
    }
    return false;
  }
  if (deserialize(*text, *this)) return true;
  platform::log::warn("unreadable " + fileName() + "; defaults used for what could not be read");
  platform::storage::setAside(fileName());
  return false;
}

bool Insight::save() const { return platform::storage::write(fileName(), serialize(*this)); }

bool Insight::del() const {
  platform::storage::remove(fileName());
  return true;
}

// ---- time window ----

std::string windowStart(TimeWindow tw, const platform::DateTime& today) {
  // Rebuilt from the date alone, so the time of day plays no part in the sums.
  platform::DateTime d = platform::DateTime::make(today.year, today.month, today.day);
  switch (tw) {
    case TimeWindow::LastWeek: d = d.addDays(-7); break;
    // Steps by calendar month, not by 30 days: from 5 April 2013 this gives "2013-3-5T00:00:00".
    case TimeWindow::LastMonth: d = d.addMonths(-1); break;
    case TimeWindow::LastThreeMonths: d = d.addMonths(-3); break;
    case TimeWindow::LastSixMonths: d = d.addMonths(-6); break;
    default: return "";
  }
  char buf[64];
  // Month and day are written without leading zeros, so these stamps do not sort correctly as
  // text.
  std::snprintf(buf, sizeof buf, "%d-%d-%dT00:00:00", d.year, d.month, d.day);
  return buf;
}

std::string Insight::getStringDateTimeWindow() const { return windowStart(timeWindow, platform::DateTime::now()); }

// Goes through the text form, so both getters follow the same rules and start at midnight.
std::optional<platform::DateTime> Insight::getDateTimeWindow() const {
  return platform::DateTime::parseStamp(getStringDateTimeWindow());
}

}  // namespace insight
