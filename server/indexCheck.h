#pragma once
// What serve checks of an index file before it opens it for reading.
#include <string>

namespace orvena::server {

struct IndexCheck {
  bool ok = false;
  std::string message;  // why not; or, when ok, what was mended ("" when nothing was)
};

// An ingest killed in the middle of a write leaves its journal beside the index; a service
// that opens the file read-only cannot roll it back and fails on its first query. This rolls
// such a journal back (the index is then as the last completed write left it), removes one that
// has nothing to undo (the ingest was killed before it wrote to the index itself), and serves
// the index when PRAGMA integrity_check finds it sound. It refuses a damaged file, one that an
// ingest is still writing, and one that holds no stories table or full-text index.
IndexCheck prepareIndexForServing(const std::string& path);

}  // namespace orvena::server
