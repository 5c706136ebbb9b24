#pragma once
// Local dates and times with calendar arithmetic.
#include <compare>
#include <optional>
#include <string>

namespace platform {

struct DateTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  auto operator<=>(const DateTime&) const = default;
  // A date from its six numbers; an impossible day rolls over into the next month.
  static DateTime make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0);
  static DateTime now();  // local time, on the engine's clock
  // The first stamp of the form digits-digits-digitsTdigits:digits:digits in the text, read as
  // local time (what follows the seconds is ignored); none when there is no such stamp.
  static std::optional<DateTime> parseStamp(const std::string& text);
  DateTime addDays(int days) const;
  DateTime addMonths(int months) const;  // keeps the day; rolls over like make()
  DateTime addSeconds(long long s) const;
  long long toEpochSeconds() const;  // seconds since 1970-01-01T00:00:00 of the same calendar
  static DateTime fromEpochSeconds(long long s);
};

}  // namespace platform
