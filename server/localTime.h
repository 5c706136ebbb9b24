#pragma once
// The service's times: stored as seconds since the epoch, exchanged as local wall-clock text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvena::server {

// Reads year-month-dayThh:mm:ss in local time. Each number may have leading zeros or not
// ("2026-6-23T9:7:5" and "2026-06-23T09:07:05" are the same moment); nothing may precede
// or follow. None for any other text or an impossible date or time.
std::optional<std::int64_t> parseLocalDateTime(std::string_view text);

// The local time of the moment as yyyy-mm-ddThh:mm:ss.
std::string formatLocalDateTime(std::int64_t epochSeconds);

// The local moment at hour:minute on the day that lies daysBefore days before the local day
// of `now`.
std::int64_t localTimeDaysBefore(std::int64_t now, int daysBefore, int hour, int minute);

// RFC 822 / RFC 1123 dates of RSS ("Tue, 10 Jun 2003 04:00:00 GMT", "+0200", "EST") and
// RFC 3339 dates of Atom ("2003-12-13T18:30:02Z", "...+01:00", fractions). None when the
// text is neither.
std::optional<std::int64_t> parseFeedDate(std::string_view text);

}  // namespace orvena::server
