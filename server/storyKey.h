#pragma once
// Row keys of the SQLite index. A key orders stories by time and carries their category and
// media type, so a time window is one range of keys (the full-text index reads only the
// postings inside it) and the filters need no look-up:
//   bits 20..60: seconds since the epoch, biased; 17..19: category; 14..16: media type;
//   0..13: a sequence number for stories of the same second and kinds.
#include <algorithm>
#include <cstdint>

#include "server/story.h"

namespace orvena::server::storykey {

inline constexpr int kTimeShift = 20;
inline constexpr int kCategoryShift = 17;
inline constexpr int kMediaShift = 14;
inline constexpr std::int64_t kSeqMask = (std::int64_t{1} << kMediaShift) - 1;
inline constexpr std::int64_t kTimeBias = std::int64_t{1} << 40;
// Time buckets of the postings: 2^21 s, about 24 days.
inline constexpr int kBucketShift = kTimeShift + 21;

// Times beyond about 34,000 years either way share the end keys.
inline std::int64_t biased(std::int64_t published) {
  return std::clamp<std::int64_t>(published, -kTimeBias, kTimeBias - 1) + kTimeBias;
}
// The first and last keys of a second.
inline std::int64_t first(std::int64_t published) { return biased(published) << kTimeShift; }
inline std::int64_t last(std::int64_t published) {
  return first(published) | ((std::int64_t{1} << kTimeShift) - 1);
}
inline std::int64_t make(std::int64_t published, Category c, MediaType m, std::int64_t seq) {
  return first(published) | (std::int64_t{static_cast<std::uint8_t>(c)} << kCategoryShift) |
         (std::int64_t{static_cast<std::uint8_t>(m)} << kMediaShift) | (seq & kSeqMask);
}
inline int categoryValue(std::int64_t key) { return static_cast<int>((key >> kCategoryShift) & 7); }
inline int mediaValue(std::int64_t key) { return static_cast<int>((key >> kMediaShift) & 7); }
inline std::int64_t bucket(std::int64_t key) { return key >> kBucketShift; }
inline std::int64_t bucketFirst(std::int64_t b) { return b << kBucketShift; }
inline std::int64_t bucketLast(std::int64_t b) { return ((b + 1) << kBucketShift) - 1; }

}  // namespace orvena::server::storykey
