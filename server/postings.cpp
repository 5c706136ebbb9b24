#include "server/postings.h"

#include <algorithm>
#include <limits>

#include "server/storyStore.h"

namespace orvena::server::postings {
namespace {

[[noreturn]] void damaged() { throw IndexError("a postings list of the index is damaged; build it again"); }

void put(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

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

std::uint32_t get32(std::string_view s, std::size_t& at) {
  std::uint64_t v = get(s, at);
  if (v > std::numeric_limits<std::uint32_t>::max()) damaged();
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::vector<std::int64_t> blockFirsts(const std::vector<std::int64_t>& keys, std::size_t blockStories) {
  std::vector<std::int64_t> firsts;
  for (std::size_t i = 0; i < keys.size(); i += blockStories) firsts.push_back(keys[i]);
  return firsts;
}

std::string encodeFirsts(const std::vector<std::int64_t>& firsts) {
  std::string out;
  put(out, firsts.size());
  std::int64_t prev = 0;
  for (std::size_t i = 0; i < firsts.size(); ++i) {
    // Keys are not negative; the first is written whole, the others as steps.
    put(out, static_cast<std::uint64_t>(firsts[i] - prev));
    prev = firsts[i];
  }
  return out;
}

std::vector<std::int64_t> decodeFirsts(std::string_view bytes) {
  std::size_t at = 0;
  std::uint64_t n = get(bytes, at);
  if (n > bytes.size()) damaged();
  std::vector<std::int64_t> firsts;
  firsts.reserve(n);
  std::uint64_t key = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    key += get(bytes, at);
    if (key > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) damaged();
    firsts.push_back(static_cast<std::int64_t>(key));
  }
  return firsts;
}

std::string encode(const std::vector<Posting>& sorted, const std::vector<std::int64_t>& firsts) {
  std::vector<Block> blocks;
  std::string body;
  std::int64_t prev = 0;
  for (const Posting& p : sorted) {
    auto index = static_cast<std::uint32_t>(std::upper_bound(firsts.begin(), firsts.end(), p.key) - firsts.begin() - 1);
    if (blocks.empty() || blocks.back().index != index) {
      blocks.push_back(Block{index, 0, 0, std::numeric_limits<std::uint32_t>::max(),
                             static_cast<std::uint32_t>(body.size()), 0});
      prev = firsts[index];
    }
    Block& b = blocks.back();
    ++b.count;
    b.maxFrequency = std::max(b.maxFrequency, p.frequency);
    b.minLength = std::min(b.minLength, p.length);
    put(body, static_cast<std::uint64_t>(p.key - prev));
    put(body, p.frequency);
    put(body, p.length);
    prev = p.key;
    b.bytes = static_cast<std::uint32_t>(body.size()) - b.offset;
  }
  std::string out;
  put(out, blocks.size());
  std::uint32_t prevIndex = 0;
  for (const Block& b : blocks) {
    put(out, b.index - prevIndex);
    prevIndex = b.index;
    put(out, b.count);
    put(out, b.maxFrequency);
    put(out, b.minLength);
    put(out, b.bytes);
  }
  return out + body;
}

List::List(std::string_view bytes) : bytes_(bytes) {
  std::size_t at = 0;
  std::uint64_t n = get(bytes, at);
  if (n > bytes.size()) damaged();
  blocks_.reserve(n);
  std::uint64_t index = 0, offset = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    index += get(bytes, at);
    Block b{};
    if (index > std::numeric_limits<std::uint32_t>::max() || (i > 0 && index == blocks_.back().index)) damaged();
    b.index = static_cast<std::uint32_t>(index);
    b.count = get32(bytes, at);
    b.maxFrequency = get32(bytes, at);
    b.minLength = get32(bytes, at);
    b.bytes = get32(bytes, at);
    b.offset = static_cast<std::uint32_t>(offset);
    offset += b.bytes;
    blocks_.push_back(b);
  }
  // Offsets count from the end of the header.
  if (offset != bytes.size() - at) damaged();
  bytes_ = bytes.substr(at);
}

void List::read(const Block& b, std::int64_t first, std::vector<Posting>& out) const {
  std::string_view s = bytes_.substr(b.offset, b.bytes);
  std::size_t at = 0;
  std::uint64_t key = static_cast<std::uint64_t>(first);
  for (std::uint32_t i = 0; i < b.count; ++i) {
    key += get(s, at);
    std::uint32_t frequency = get32(s, at), length = get32(s, at);
    out.push_back(Posting{static_cast<std::int64_t>(key), frequency, length});
  }
  if (at != s.size()) damaged();
}

}  // namespace orvena::server::postings
