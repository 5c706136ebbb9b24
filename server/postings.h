#pragma once
// The SQLite index's postings: for each token and time bucket, the stories that hold it with
// what bm25 needs (the weighted count of hits and the story's length), in blocks of a fixed
// number of the bucket's stories. Each block carries bounds (the highest count, the shortest
// story) from which a search learns the best score a block can give without reading it.
//
// A list is one byte string: the number of non-empty blocks, then for each its index, posting
// count, highest count, shortest length and byte size (unsigned LEB128 varints), then the
// blocks' postings: key minus the previous key (the block's first key before the first), count,
// length.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvena::server::postings {

// Stories per block.
inline constexpr std::size_t kBlockStories = 128;

struct Posting {
  std::int64_t key;
  std::uint32_t frequency;  // hits weighted by column: title 10, description 4, body 1
  std::uint32_t length;     // the story's tokens, all columns
};

struct Block {
  std::uint32_t index;
  std::uint32_t count;
  std::uint32_t maxFrequency;
  std::uint32_t minLength;
  std::uint32_t offset;  // into the list
  std::uint32_t bytes;
};

// The first keys of a bucket's blocks, from its stories' keys in ascending order.
std::vector<std::int64_t> blockFirsts(const std::vector<std::int64_t>& keys, std::size_t blockStories = kBlockStories);
std::string encodeFirsts(const std::vector<std::int64_t>& firsts);
// Throws IndexError when damaged.
std::vector<std::int64_t> decodeFirsts(std::string_view bytes);

// `sorted` by ascending key, each within the bucket whose block firsts are given.
std::string encode(const std::vector<Posting>& sorted, const std::vector<std::int64_t>& firsts);

// A list read back: its blocks' bounds at once, a block's postings on demand.
class List {
 public:
  // Throws IndexError when damaged.
  explicit List(std::string_view bytes);
  const std::vector<Block>& blocks() const { return blocks_; }
  // Appends block `b`'s postings, whose keys start at `first`. Throws IndexError when damaged.
  void read(const Block& b, std::int64_t first, std::vector<Posting>& out) const;

 private:
  std::string_view bytes_;
  std::vector<Block> blocks_;
};

}  // namespace orvena::server::postings
