/*
 * Turns postings into compact byte strings and back, in two layers. A Layout cuts a bucket's
 * stories into blocks, and encode places each posting in its block through blockOf, then writes a
 * head of bounds and sizes plus chunks of postings. A List parses that head alone, and List::read
 * later decodes one block from its chunk. Decoding needs the same layout the list was encoded
 * over, since the postings are relative to its keys or places. The decoders check counts and sizes
 * as they go and throw IndexError on bytes that do not fit.
 */
#include "server/postings.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "server/storyKey.h"
#include "server/storyStore.h"

namespace orvena::server::postings {
namespace {

// Being noreturn, it can end a function such as get without a return value there.
[[noreturn]] void damaged() { throw IndexError("a postings list of the index is damaged; build it again"); }

// Writes seven bits a byte, lowest first, with the high bit set on all but the last byte. 300
// becomes 0xAC 0x02, and 0 still takes one byte.
void put(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

// Reads one varint and leaves `at` just past it, so successive calls walk the string. Input that
// ends inside a number, or a number that goes on past ten bytes, throws.
std::uint64_t get(std::string_view s, std::size_t& at) {
  std::uint64_t v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (at >= s.size()) damaged();
    auto byte = static_cast<unsigned char>(s[at++]);
    v |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if (!(byte & 0x80)) return v;
  }
  damaged();
}

// Checks the range before narrowing, so a value too large throws instead of losing its high bits.
std::uint32_t get32(std::string_view s, std::size_t& at) {
  std::uint64_t v = get(s, at);
  if (v > std::numeric_limits<std::uint32_t>::max()) damaged();
  return static_cast<std::uint32_t>(v);
}

}  // namespace

namespace {

// The six bits from kMediaShift up, taken as one number, so that comparing two keys' kinds is a
// single comparison.
int kindsOf(std::int64_t key) { return static_cast<int>((key >> storykey::kMediaShift) & 63); }

// The order of blocks in a layout. Keys ascend within one set of kinds but not across the whole
// layout, where a later block can start at a smaller key.
bool byKindsThenTime(std::int64_t a, std::int64_t b) {
  return kindsOf(a) != kindsOf(b) ? kindsOf(a) < kindsOf(b) : a < b;
}

}  // namespace

// A block closes when it is full or the kinds change: 300 stories of one kind at 128 a block give
// 128, 128 and 44. `blockStories` must be at least 1, or the loop would not move past `i`. No keys
// give no blocks.
Layout Layout::of(const std::vector<std::int64_t>& keys, std::size_t blockStories) {
  std::vector<std::int64_t> order = keys;
  std::sort(order.begin(), order.end(), byKindsThenTime);
  Layout l;
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i;
    while (j < order.size() && j - i < blockStories && kindsOf(order[j]) == kindsOf(order[i])) ++j;
    l.blocks_.push_back(Range{order[i], order[j - 1]});
    i = j;
  }
  return l;
}

Layout Layout::withStories(const std::vector<std::int64_t>& keys, const std::vector<std::uint32_t>& lengths,
                           std::size_t blockStories) {
  if (lengths.size() != keys.size()) throw std::invalid_argument("a length for each key");
  // Sorts positions rather than keys, so that each length stays with its key.
  std::vector<std::size_t> order(keys.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return byKindsThenTime(keys[a], keys[b]); });
  Layout l;
  l.keys_.reserve(keys.size());
  l.lengths_.reserve(keys.size());
  for (std::size_t i : order) {
    // Equal keys are neighbours after the sort, so this finds every repeat. A repeat would be
    // written as a step of 0, which decodeWithStories refuses.
    if (!l.keys_.empty() && l.keys_.back() == keys[i]) throw std::invalid_argument("keys twice in a layout");
    l.keys_.push_back(keys[i]);
    l.lengths_.push_back(lengths[i]);
  }
  // One more entry than blocks, so block b's end is starts_[b + 1]. It is there even for no keys,
  // which is how hasStories tells an empty layout with stories from one without.
  l.starts_.push_back(0);
  for (std::size_t i = 0; i < l.keys_.size();) {
    std::size_t j = i;
    while (j < l.keys_.size() && j - i < blockStories && kindsOf(l.keys_[j]) == kindsOf(l.keys_[i])) ++j;
    l.blocks_.push_back(Range{l.keys_[i], l.keys_[j - 1]});
    l.starts_.push_back(static_cast<std::uint32_t>(j));
    i = j;
  }
  return l;
}

// The bytes do not say which of the two forms they hold, so the reader must know whether to call
// decode or decodeWithStories.
std::string Layout::encode() const {
  std::string out;
  put(out, blocks_.size());
  if (hasStories()) {
    // Per block: its stories, the first key, the differences to the next ones, the lengths.
    for (std::uint32_t b = 0; b < blocks_.size(); ++b) {
      auto keys = keysOf(b);
      put(out, keys.size());
      put(out, static_cast<std::uint64_t>(keys[0]));
      // Keys ascend strictly within a block, so the differences are positive and the cast keeps
      // their value.
      for (std::size_t i = 1; i < keys.size(); ++i) put(out, static_cast<std::uint64_t>(keys[i] - keys[i - 1]));
      for (std::uint32_t length : lengthsOf(b)) put(out, length);
    }
    return out;
  }
  for (const Range& r : blocks_) {
    // Keys are not negative.
    put(out, static_cast<std::uint64_t>(r.first));
    put(out, static_cast<std::uint64_t>(r.last - r.first));
  }
  return out;
}

namespace {

// A block read back must hold one set of kinds and follow the block before it.
void addDecodedBlock(std::vector<Layout::Range>& blocks, Layout::Range r) {
  // The comparison is strict, so a key that ends one block and starts the next fails too.
  // blockOf's binary search depends on this order.
  if (kindsOf(r.first) != kindsOf(r.last) || (!blocks.empty() && !byKindsThenTime(blocks.back().last, r.first))) damaged();
  blocks.push_back(r);
}

}  // namespace

Layout Layout::decode(std::string_view bytes) {
  std::size_t at = 0;
  std::uint64_t n = get(bytes, at);
  // Each block takes more than one byte, so a larger count is false. Testing it first keeps a
  // damaged count from reserving huge memory.
  if (n > bytes.size()) damaged();
  Layout l;
  l.blocks_.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint64_t first = get(bytes, at), span = get(bytes, at);
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // `first` is tested before the subtraction, which therefore cannot wrap, and the sum then fits
    // a signed key.
    if (first > kMax || span > kMax - first) damaged();
    addDecodedBlock(l.blocks_, Range{static_cast<std::int64_t>(first), static_cast<std::int64_t>(first + span)});
  }
  // Bytes left over mean that the counts and the content disagree.
  if (at != bytes.size()) damaged();
  return l;
}

Layout Layout::decodeWithStories(std::string_view bytes) {
  std::size_t at = 0;
  std::uint64_t n = get(bytes, at);
  if (n > bytes.size()) damaged();
  Layout l;
  l.blocks_.reserve(n);
  l.starts_.reserve(n + 1);
  l.starts_.push_back(0);
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  for (std::uint64_t b = 0; b < n; ++b) {
    std::uint64_t count = get(bytes, at);
    // Each story takes two bytes at least.
    if (count == 0 || count > (bytes.size() - at) / 2) damaged();
    std::uint64_t key = get(bytes, at);
    if (key > kMax) damaged();
    const std::size_t first = l.keys_.size();
    l.keys_.push_back(static_cast<std::int64_t>(key));
    for (std::uint64_t i = 1; i < count; ++i) {
      std::uint64_t step = get(bytes, at);
      // A step of 0 would repeat a key. `key` stays at most kMax through the loop, so the
      // subtraction cannot wrap.
      if (step == 0 || step > kMax - key) damaged();
      key += step;
      l.keys_.push_back(static_cast<std::int64_t>(key));
    }
    for (std::uint64_t i = 0; i < count; ++i) l.lengths_.push_back(get32(bytes, at));
    addDecodedBlock(l.blocks_, Range{l.keys_[first], l.keys_.back()});
    l.starts_.push_back(static_cast<std::uint32_t>(l.keys_.size()));
  }
  if (at != bytes.size()) damaged();
  return l;
}

// Finds the first block that starts after the key and takes the one before it. With blocks 10 to
// 40 and 50 to 90 of the same kinds, 45 lands on the first and throws, being past 40. Kinds are
// compared as well because blocks of different kinds can overlap in time. A key inside a block's
// range passes even if no story has it.
std::uint32_t Layout::blockOf(std::int64_t key) const {
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), key,
                             [](std::int64_t k, const Range& r) { return byKindsThenTime(k, r.first); });
  if (it == blocks_.begin() || key > std::prev(it)->last || kindsOf(key) != kindsOf(std::prev(it)->first))
    throw IndexError("a story outside the layout of its bucket");
  return static_cast<std::uint32_t>(it - blocks_.begin() - 1);
}

namespace {

// The pairs no other of the block beats on both counts, by falling count.
std::vector<Peak> peaksOf(std::vector<Peak> all) {
  // For equal counts the shorter story comes first, so the longer ones are dropped below.
  std::sort(all.begin(), all.end(), [](const Peak& a, const Peak& b) {
    return a.frequency != b.frequency ? a.frequency > b.frequency : a.length < b.length;
  });
  std::vector<Peak> peaks;
  // Only a story shorter than all kept so far adds a peak: (5,80), (5,100), (3,90), (2,40) leave
  // (5,80) and (2,40). The first peak thus has the highest count and the last the smallest length,
  // which List relies on.
  for (const Peak& p : all)
    if (peaks.empty() || p.length < peaks.back().length) peaks.push_back(p);
  return peaks;
}

}  // namespace

Encoded encode(const std::vector<Posting>& byKey, const Layout& layout) {
  // In block order, by key within each.
  std::vector<std::pair<std::uint32_t, std::size_t>> order;  // block, posting
  order.reserve(byKey.size());
  for (std::size_t i = 0; i < byKey.size(); ++i) order.emplace_back(layout.blockOf(byKey[i].key), i);
  // Blocks go by kinds first, so key order is not block order. The stable sort keeps the ascending
  // keys within each block, which the differences below need.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Posting> sorted;
  sorted.reserve(byKey.size());
  for (const auto& [block, i] : order) sorted.push_back(byKey[i]);

  Encoded out;
  std::string& header = out.head;
  std::vector<std::pair<std::uint32_t, std::size_t>> blocks;  // index, first posting
  for (std::size_t i = 0; i < order.size(); ++i)
    if (blocks.empty() || blocks.back().first != order[i].first) blocks.emplace_back(order[i].first, i);
  put(header, blocks.size());
  std::uint32_t prevIndex = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    auto [index, from] = blocks[b];
    std::size_t to = b + 1 < blocks.size() ? blocks[b + 1].second : sorted.size();
    // Chunks count the blocks this list has, not the layout's indexes, so a sparse list still
    // fills its chunks.
    if (b % kChunkBlocks == 0) out.chunks.emplace_back();
    std::string& body = out.chunks.back();
    std::size_t start = body.size();
    std::int64_t prev = layout.blocks()[index].first;
    std::vector<Peak> all;
    if (layout.hasStories()) {
      auto keys = layout.keysOf(index);
      auto lengths = layout.lengthsOf(index);
      std::size_t next = 0;  // the place after the previous posting's
      for (std::size_t i = from; i < to; ++i) {
        const Posting& p = sorted[i];
        const auto place = static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), p.key) - keys.begin());
        // `place < next` catches a key given twice: its place is then one less than `next`, and
        // the subtraction below would wrap.
        if (place == keys.size() || keys[place] != p.key || place < next)
          throw IndexError("a story outside the layout of its bucket");
        // The number of stories skipped since the previous posting: places 0, 3 and 4 are written
        // as 0, 2, 0.
        put(body, place - next);
        put(body, p.frequency);
        next = place + 1;
        // The length comes from the layout, as it will when read back, so the peaks agree with the
        // decoded postings whatever p.length holds.
        all.push_back(Peak{p.frequency, lengths[place]});
      }
    } else {
      for (std::size_t i = from; i < to; ++i) {
        const Posting& p = sorted[i];
        put(body, static_cast<std::uint64_t>(p.key - prev));
        put(body, p.frequency);
        put(body, p.length);
        prev = p.key;
        all.push_back(Peak{p.frequency, p.length});
      }
    }
    put(header, index - prevIndex);
    prevIndex = index;
    put(header, to - from);
    std::vector<Peak> peaks = peaksOf(std::move(all));
    put(header, peaks.size());
    for (const Peak& p : peaks) {
      put(header, p.frequency);
      put(header, p.length);
    }
    // Only the size is stored; List adds sizes up to find each block's offset in its chunk.
    put(header, body.size() - start);
  }
  return out;
}

List::List(std::string_view bytes) {
  std::size_t at = 0;
  std::uint64_t n = get(bytes, at);
  if (n > bytes.size()) damaged();
  blocks_.reserve(n);
  // A guess at the number of peaks that only saves reallocation; more or fewer work as well.
  peaks_.reserve(n * 4);
  std::uint64_t index = 0, offset = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    index += get(bytes, at);
    Block b{};
    // Only the first difference may be 0, for a list that starts in block 0; later it would name
    // the same block twice.
    if (index > std::numeric_limits<std::uint32_t>::max() || (i > 0 && index == blocks_.back().index)) damaged();
    b.index = static_cast<std::uint32_t>(index);
    b.count = get32(bytes, at);
    std::uint64_t peaks = get(bytes, at);
    // This also refuses a block without postings, so the first and last peak read below exist.
    if (peaks == 0 || peaks > b.count) damaged();
    b.firstPeak = static_cast<std::uint32_t>(peaks_.size());
    b.peaks = static_cast<std::uint32_t>(peaks);
    for (std::uint64_t p = 0; p < peaks; ++p) {
      std::uint32_t frequency = get32(bytes, at), length = get32(bytes, at);
      peaks_.push_back(Peak{frequency, length});
    }
    b.maxFrequency = peaks_[b.firstPeak].frequency;
    b.minLength = peaks_.back().length;
    b.bytes = get32(bytes, at);
    // Offsets start over with each chunk: block 8 of the list is in chunk 1 at offset 0.
    if (i % kChunkBlocks == 0) offset = 0;
    b.chunk = static_cast<std::uint32_t>(i / kChunkBlocks);
    b.offset = static_cast<std::uint32_t>(offset);
    offset += b.bytes;
    if (offset > std::numeric_limits<std::uint32_t>::max()) damaged();
    blocks_.push_back(b);
  }
  if (at != bytes.size()) damaged();
}

// Adds up the sizes of the chunk's blocks. The last chunk may have fewer than kChunkBlocks, and a
// chunk past the end gives 0.
std::uint32_t List::chunkBytes(std::uint32_t chunk) const {
  std::uint32_t bytes = 0;
  for (std::size_t i = static_cast<std::size_t>(chunk) * kChunkBlocks;
       i < blocks_.size() && i < (static_cast<std::size_t>(chunk) + 1) * kChunkBlocks; ++i)
    bytes += blocks_[i].bytes;
  return bytes;
}

// `out` is not cleared, and postings decoded before damage is found stay in it when this throws.
void List::read(const Block& b, std::int64_t first, std::string_view chunk, std::vector<Posting>& out) {
  // Comparing the offset first keeps the subtraction from wrapping.
  if (b.offset > chunk.size() || b.bytes > chunk.size() - b.offset) damaged();
  std::string_view s = chunk.substr(b.offset, b.bytes);
  std::size_t at = 0;
  // Unsigned, so that a damaged difference wraps instead of overflowing a signed number, which is
  // undefined.
  std::uint64_t key = static_cast<std::uint64_t>(first);
  for (std::uint32_t i = 0; i < b.count; ++i) {
    key += get(s, at);
    std::uint32_t frequency = get32(s, at), length = get32(s, at);
    out.push_back(Posting{static_cast<std::int64_t>(key), frequency, length});
  }
  if (at != s.size()) damaged();
}

void List::read(const Block& b, const Layout& layout, std::string_view chunk, std::vector<Posting>& out) {
  // The list and the layout are stored apart, so the index is checked before it is used on the
  // layout.
  if (b.index >= layout.blocks().size()) damaged();
  if (!layout.hasStories()) return read(b, layout.blocks()[b.index].first, chunk, out);
  if (b.offset > chunk.size() || b.bytes > chunk.size() - b.offset) damaged();
  std::string_view s = chunk.substr(b.offset, b.bytes);
  auto keys = layout.keysOf(b.index);
  auto lengths = layout.lengthsOf(b.index);
  std::size_t at = 0;
  std::uint64_t next = 0;
  for (std::uint32_t i = 0; i < b.count; ++i) {
    // Undoes encode's subtraction: 0, 2, 0 give the places 0, 3 and 4 again.
    const std::uint64_t place = next + get(s, at);
    if (place >= keys.size()) damaged();
    out.push_back(Posting{keys[place], get32(s, at), lengths[place]});
    next = place + 1;
  }
  // The postings must use up exactly the block's bytes; a remainder means that the count or the
  // size is wrong.
  if (at != s.size()) damaged();
}

}  // namespace orvena::server::postings
