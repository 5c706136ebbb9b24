#pragma once
// The SQLite index's postings: for each token and time bucket, the stories that hold it with
// what bm25 needs (the weighted count of hits and the story's length), in the bucket's blocks
// (Layout). Each block carries its peaks: the (count, length) pairs of
// its stories that no other story there beats on both, more hits and shorter. bm25 grows with
// hits and falls with length, so the best score of a block is that of one of its peaks,
// whatever the corpus statistics; a search learns it without reading the block.
//
// A list is a head and chunks, byte strings of unsigned LEB128 varints. The head: the number
// of non-empty blocks, then for each its index, posting count, number of peaks, the peaks
// (count, length; by falling count), and byte size. Chunk C holds the postings of the list's
// blocks C * kChunkBlocks to (C + 1) * kChunkBlocks - 1, in order; a block's postings, by
// ascending key: key minus the previous key (the block's first key before the first), count,
// length. A search reads every head of its tokens and only the chunks of blocks it reads.
//
// From index version 6 the layout keeps each story's key and length once for all lists of its
// bucket, and a block's postings are only the story's place in the block (minus the place
// after the previous posting's) and the count: about 2 bytes a posting instead of 8 or 9,
// since the key difference and the length, repeated in every list, were most of one.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvena::server::postings {

// Stories per block.
inline constexpr std::size_t kBlockStories = 128;
// Blocks of a list per chunk.
inline constexpr std::uint32_t kChunkBlocks = 8;

struct Posting {
  std::int64_t key;
  std::uint32_t frequency;  // hits weighted by column: title 10, description 4, body 1
  std::uint32_t length;     // the story's tokens, all columns
};

struct Peak {
  std::uint32_t frequency;
  std::uint32_t length;
};

struct Block {
  std::uint32_t index;
  std::uint32_t count;
  std::uint32_t firstPeak, peaks;  // into List::peaks()
  std::uint32_t maxFrequency;      // of the first peak
  std::uint32_t minLength;         // of the last peak
  std::uint32_t chunk;
  std::uint32_t offset;            // into the chunk
  std::uint32_t bytes;
};

// A bucket's blocks: its stories grouped by kinds (category and media type), each group cut by
// time into blocks of `blockStories`. A block's stories share their kinds, so a search that
// filters kinds passes over the blocks of others, and its bounds are those of the kinds asked.
class Layout {
 public:
  struct Range {
    std::int64_t first, last;  // keys of its first and last story
  };
  // From the bucket's keys in ascending order.
  static Layout of(const std::vector<std::int64_t>& keys, std::size_t blockStories = kBlockStories);
  // The same blocks, keeping each story's key and length (`lengths` beside `keys`): the lists
  // encoded over it hold places instead.
  static Layout withStories(const std::vector<std::int64_t>& keys, const std::vector<std::uint32_t>& lengths,
                            std::size_t blockStories = kBlockStories);
  // Throws IndexError when damaged.
  static Layout decode(std::string_view bytes);
  static Layout decodeWithStories(std::string_view bytes);
  // With the stories when it has them.
  std::string encode() const;

  const std::vector<Range>& blocks() const { return blocks_; }
  // The block of one of the keys the layout was made of.
  std::uint32_t blockOf(std::int64_t key) const;

  bool hasStories() const { return !starts_.empty(); }
  // Block b's stories by ascending key, and their lengths; only with the stories.
  std::span<const std::int64_t> keysOf(std::uint32_t b) const {
    return {keys_.data() + starts_[b], keys_.data() + starts_[b + 1]};
  }
  std::span<const std::uint32_t> lengthsOf(std::uint32_t b) const {
    return {lengths_.data() + starts_[b], lengths_.data() + starts_[b + 1]};
  }

 private:
  std::vector<Range> blocks_;  // by kinds, then time
  std::vector<std::uint32_t> starts_;  // with the stories: block b's in [starts_[b], starts_[b + 1])
  std::vector<std::int64_t> keys_;
  std::vector<std::uint32_t> lengths_;
};

struct Encoded {
  std::string head;
  std::vector<std::string> chunks;
};

// `sorted` by ascending key, each a key of the layout. Over a layout with stories, the lengths
// are the layout's.
Encoded encode(const std::vector<Posting>& sorted, const Layout& layout);

// A list read back from its head: its blocks' bounds at once, a block's postings on demand.
class List {
 public:
  // Throws IndexError when damaged.
  explicit List(std::string_view head);
  const std::vector<Block>& blocks() const { return blocks_; }
  const std::vector<Peak>& peaks() const { return peaks_; }
  // The size a chunk must have.
  std::uint32_t chunkBytes(std::uint32_t chunk) const;
  // Appends block `b`'s postings, whose keys start at `first`, from the block's chunk. Throws
  // IndexError when damaged.
  static void read(const Block& b, std::int64_t first, std::string_view chunk, std::vector<Posting>& out);
  // The same over the layout the list was encoded over, with or without its stories.
  static void read(const Block& b, const Layout& layout, std::string_view chunk, std::vector<Posting>& out);

 private:
  std::vector<Block> blocks_;
  std::vector<Peak> peaks_;
};

}  // namespace orvena::server::postings
