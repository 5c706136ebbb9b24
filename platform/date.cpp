#include "platform/date.h"

#include <chrono>

namespace platform {

namespace {
using namespace std::chrono;

DateTime fromDaysAndSeconds(sys_days d, long long secs) {
  const year_month_day ymd{d};
  DateTime t;
  t.year = int(ymd.year());
  t.month = int(unsigned(ymd.month()));
  t.day = int(unsigned(ymd.day()));
  t.hour = int(secs / 3600);
  t.minute = int(secs / 60 % 60);
  t.second = int(secs % 60);
  return t;
}
}  // namespace

long long DateTime::toEpochSeconds() const {
  // Month and day outside their range roll over, as the calendar arithmetic needs.
  const int m0 = month - 1;
  const int y = year + (m0 >= 0 ? m0 / 12 : (m0 - 11) / 12);
  const int m = ((m0 % 12) + 12) % 12 + 1;
  const sys_days first = sys_days{std::chrono::year{y} / std::chrono::month{unsigned(m)} / 1};
  const long long days = first.time_since_epoch().count() + (day - 1);
  return days * 86400LL + hour * 3600LL + minute * 60LL + second;
}

DateTime DateTime::fromEpochSeconds(long long s) {
  long long days = s / 86400, rem = s % 86400;
  if (rem < 0) { rem += 86400; days -= 1; }
  return fromDaysAndSeconds(sys_days{std::chrono::days{days}}, rem);
}

DateTime DateTime::make(int y, int mo, int d, int h, int mi, int s) {
  DateTime t{y, mo, d, h, mi, s};
  return fromEpochSeconds(t.toEpochSeconds());
}

DateTime DateTime::addDays(int days) const { return fromEpochSeconds(toEpochSeconds() + days * 86400LL); }

DateTime DateTime::addMonths(int months) const {
  return make(year, month + months, day, hour, minute, second);
}

std::optional<DateTime> DateTime::parseStamp(const std::string& t) {
  const std::size_t n = t.size();
  auto digits = [&](std::size_t& i, long long& v) {
    const std::size_t b = i;
    v = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9') {
      if (v < 100000000) v = v * 10 + (t[i] - '0');
      ++i;
    }
    return i > b;
  };
  const char seps[5] = {'-', '-', 'T', ':', ':'};
  for (std::size_t start = 0; start < n; ++start) {
    if (t[start] < '0' || t[start] > '9' || (start > 0 && t[start - 1] >= '0' && t[start - 1] <= '9')) continue;
    std::size_t i = start;
    long long v[6];
    bool ok = digits(i, v[0]);
    for (int k = 0; ok && k < 5; ++k) ok = i < n && t[i] == seps[k] && (++i, digits(i, v[k + 1]));
    if (ok) return make(int(v[0]), int(v[1]), int(v[2]), int(v[3]), int(v[4]), int(v[5]));
  }
  return std::nullopt;
}

DateTime DateTime::addSeconds(long long s) const { return fromEpochSeconds(toEpochSeconds() + s); }

}  // namespace platform
