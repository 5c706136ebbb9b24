#include "server/localTime.h"

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unordered_map>

namespace orvena::server {
namespace {

// A run of 1 to maxDigits decimal digits at `pos`.
bool readNumber(std::string_view s, size_t& pos, int maxDigits, int& out) {
  size_t start = pos;
  long value = 0;
  while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
    if (static_cast<int>(pos - start) == maxDigits) return false;
    value = value * 10 + (s[pos] - '0');
    ++pos;
  }
  if (pos == start) return false;
  out = static_cast<int>(value);
  return true;
}

bool expect(std::string_view s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

bool validCalendar(int y, int mo, int d, int h, int mi, int sec) {
  using namespace std::chrono;
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || sec > 59) return false;
  return year_month_day{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}}
      .ok();
}

std::int64_t fromUtc(int y, int mo, int d, int h, int mi, int sec) {
  using namespace std::chrono;
  auto days = sys_days{year{y} / month{static_cast<unsigned>(mo)} / day{static_cast<unsigned>(d)}};
  return days.time_since_epoch().count() * 86400LL + h * 3600LL + mi * 60LL + sec;
}

// Offset of local time from UTC at the moment t, in seconds. The C library's conversions
// take a process-wide lock, which the service's threads would queue on; offsets change only
// at quarter-hour boundaries, so each thread remembers them by quarter hour.
int utcOffsetAt(std::int64_t t) {
  thread_local std::unordered_map<std::int64_t, int> offsets;
  thread_local std::string zone;
  const char* tz = std::getenv("TZ");
  if (zone != (tz ? tz : "")) {  // the zone was changed (and tzset called)
    zone = tz ? tz : "";
    offsets.clear();
  }
  std::int64_t quarter = t >= 0 ? t / 900 : (t - 899) / 900;
  auto it = offsets.find(quarter);
  if (it != offsets.end()) return it->second;
  std::time_t at = static_cast<std::time_t>(quarter * 900);
  std::tm tm{};
  localtime_r(&at, &tm);
  int offset = static_cast<int>(tm.tm_gmtoff);
  if (offsets.size() > 100000) offsets.clear();
  offsets.emplace(quarter, offset);
  return offset;
}

// The moment whose local wall-clock time is the given one. Of two moments that show it (when
// clocks go back) the earlier; for a time that clocks skip, the offset from before the change.
std::int64_t fromLocal(int y, int mo, int d, int h, int mi, int sec) {
  std::int64_t wall = fromUtc(y, mo, d, h, mi, sec);
  int before = utcOffsetAt(wall - 86400);
  int after = utcOffsetAt(wall + 86400);
  std::optional<std::int64_t> best;
  for (int offset : {before, after}) {
    std::int64_t t = wall - offset;
    if (utcOffsetAt(t) == offset && (!best || t < *best)) best = t;
  }
  return best ? *best : wall - before;
}

// The local calendar day of a moment, as days since 1970-01-01.
std::int64_t localDay(std::int64_t t) {
  std::int64_t local = t + utcOffsetAt(t);
  return local >= 0 ? local / 86400 : (local - 86399) / 86400;
}

int monthFromName(std::string_view s) {
  static constexpr std::array<std::string_view, 12> names = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  if (s.size() < 3) return 0;
  char low[3];
  for (int i = 0; i < 3; ++i) low[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
  for (size_t i = 0; i < names.size(); ++i)
    if (std::string_view(low, 3) == names[i]) return static_cast<int>(i) + 1;
  return 0;
}

// Offset in seconds east of UTC of an RFC 822 zone; none when unknown.
std::optional<int> zoneOffset(std::string_view z) {
  if (z.empty()) return 0;
  if ((z[0] == '+' || z[0] == '-') && z.size() == 5) {
    int v = 0;
    for (size_t i = 1; i < 5; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(z[i]))) return std::nullopt;
      v = v * 10 + (z[i] - '0');
    }
    // Hours and minutes of a real offset: "+2400" or "-9999" is no zone.
    if (v / 100 > 23 || v % 100 > 59) return std::nullopt;
    int secs = (v / 100) * 3600 + (v % 100) * 60;
    return z[0] == '-' ? -secs : secs;
  }
  struct Named {
    std::string_view name;
    int hours;
  };
  static constexpr Named named[] = {{"GMT", 0},  {"UT", 0},   {"UTC", 0},  {"Z", 0},
                                    {"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5},
                                    {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
  for (const auto& n : named)
    if (z == n.name) return n.hours * 3600;
  return std::nullopt;
}

std::optional<std::int64_t> parseRfc3339(std::string_view s) {
  size_t p = 0;
  int y, mo, d, h, mi, sec;
  if (!readNumber(s, p, 4, y) || !expect(s, p, '-') || !readNumber(s, p, 2, mo) ||
      !expect(s, p, '-') || !readNumber(s, p, 2, d))
    return std::nullopt;
  if (p >= s.size() || (s[p] != 'T' && s[p] != 't' && s[p] != ' ')) return std::nullopt;
  ++p;
  if (!readNumber(s, p, 2, h) || !expect(s, p, ':') || !readNumber(s, p, 2, mi) ||
      !expect(s, p, ':') || !readNumber(s, p, 2, sec))
    return std::nullopt;
  if (p < s.size() && s[p] == '.') {
    ++p;
    while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) ++p;
  }
  if (!validCalendar(y, mo, d, h, mi, sec == 60 ? 59 : sec)) return std::nullopt;
  std::string_view zone = s.substr(p);
  int offset = 0;
  if (zone == "Z" || zone == "z") {
    offset = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    int zh, zm;
    size_t q = 1;
    if (!readNumber(zone, q, 2, zh) || !expect(zone, q, ':') || !readNumber(zone, q, 2, zm) ||
        q != zone.size() || zh > 23 || zm > 59)
      return std::nullopt;
    offset = (zh * 3600 + zm * 60) * (zone[0] == '-' ? -1 : 1);
  } else if (zone.empty()) {
    return fromLocal(y, mo, d, h, mi, sec);  // no zone: a local time
  } else {
    return std::nullopt;
  }
  return fromUtc(y, mo, d, h, mi, sec) - offset;
}

std::optional<std::int64_t> parseRfc822(std::string_view s) {
  size_t p = 0;
  auto skipBlanks = [&] {
    while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
  };
  skipBlanks();
  // Optional day name and comma.
  size_t comma = s.find(',');
  if (comma != std::string_view::npos) p = comma + 1;
  skipBlanks();
  int d, y, h, mi, sec = 0;
  if (!readNumber(s, p, 2, d)) return std::nullopt;
  skipBlanks();
  int mo = monthFromName(s.substr(p));
  if (mo == 0) return std::nullopt;
  while (p < s.size() && std::isalpha(static_cast<unsigned char>(s[p]))) ++p;
  skipBlanks();
  const size_t yearStart = p;
  if (!readNumber(s, p, 4, y)) return std::nullopt;
  // Two-digit years are of 1950 to 2049 and three-digit ones count from 1900; "0001" is year 1.
  if (p - yearStart == 2) y += y < 50 ? 2000 : 1900;
  else if (p - yearStart == 3) y += 1900;
  skipBlanks();
  if (!readNumber(s, p, 2, h) || !expect(s, p, ':') || !readNumber(s, p, 2, mi))
    return std::nullopt;
  if (p < s.size() && s[p] == ':' && !(++p, readNumber(s, p, 2, sec))) return std::nullopt;
  skipBlanks();
  std::string_view zone = s.substr(p);
  while (!zone.empty() && std::isspace(static_cast<unsigned char>(zone.back()))) zone.remove_suffix(1);
  auto offset = zoneOffset(zone);
  if (!offset || !validCalendar(y, mo, d, h, mi, sec == 60 ? 59 : sec)) return std::nullopt;
  return fromUtc(y, mo, d, h, mi, sec) - *offset;
}

}  // namespace

std::optional<std::int64_t> parseLocalDateTime(std::string_view s) {
  size_t p = 0;
  int y, mo, d, h, mi, sec;
  // Generous digit counts admit leading zeros; the ranges are checked below.
  if (!readNumber(s, p, 6, y) || !expect(s, p, '-') || !readNumber(s, p, 4, mo) ||
      !expect(s, p, '-') || !readNumber(s, p, 4, d) || !expect(s, p, 'T') ||
      !readNumber(s, p, 4, h) || !expect(s, p, ':') || !readNumber(s, p, 4, mi) ||
      !expect(s, p, ':') || !readNumber(s, p, 4, sec) || p != s.size())
    return std::nullopt;
  if (y > 9999 || !validCalendar(y, mo, d, h, mi, sec)) return std::nullopt;
  return fromLocal(y, mo, d, h, mi, sec);
}

std::string formatLocalDateTime(std::int64_t epochSeconds) {
  using namespace std::chrono;
  std::int64_t day = localDay(epochSeconds);
  std::int64_t secs = epochSeconds + utcOffsetAt(epochSeconds) - day * 86400;
  year_month_day ymd{sys_days{days{day}}};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
  return buf;
}

std::int64_t localTimeDaysBefore(std::int64_t now, int daysBefore, int hour, int minute) {
  using namespace std::chrono;
  year_month_day ymd{sys_days{days{localDay(now) - daysBefore}}};
  return fromLocal(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                   static_cast<int>(static_cast<unsigned>(ymd.day())), hour, minute, 0);
}

std::optional<std::int64_t> parseFeedDate(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  const bool rfc3339 = std::isdigit(static_cast<unsigned char>(text[0])) && text.size() >= 10 && text[4] == '-';
  auto t = rfc3339 ? parseRfc3339(text) : parseRfc822(text);
  // The protocol writes local years 1 to 9999: a zone can push a date written in range out of it.
  using namespace std::chrono;
  static const std::int64_t firstDay = sys_days{year{1} / 1 / 1}.time_since_epoch().count();
  static const std::int64_t lastDay = sys_days{year{9999} / 12 / 31}.time_since_epoch().count();
  if (t && (localDay(*t) < firstDay || localDay(*t) > lastDay)) return std::nullopt;
  return t;
}

}  // namespace orvena::server
