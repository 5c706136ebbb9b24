// An ingest manifest as ingest reads it: a JSON object with its list of sources.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzzCheck.h"
#include "server/ingest.h"

namespace {
// The manifest is read from a file: one per process, in a folder of its own.
struct Scratch {
  std::string folder = (std::filesystem::temp_directory_path() / "orvena-fuzz-manifest-XXXXXX").string();
  std::string manifest;
  Scratch() {
    if (!::mkdtemp(folder.data())) std::abort();
    manifest = folder + "/manifest.json";
  }
  ~Scratch() { std::filesystem::remove_all(folder); }
};

const std::string& manifestPath() {
  static const Scratch scratch;
  return scratch.manifest;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvena::server;
  {
    std::ofstream out(manifestPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    const auto sources = readManifest(manifestPath());
    // Relative names are taken from the manifest's folder, so every source has a whole path.
    for (const auto& s : sources) FUZZ_CHECK(std::filesystem::path(s.path).is_absolute());
  } catch (const ManifestError& e) {
    FUZZ_CHECK(std::string(e.what()).find(manifestPath()) != std::string::npos);
  }
  return 0;
}
