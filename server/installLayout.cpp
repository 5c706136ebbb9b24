#include "server/installLayout.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace orvena::server {

namespace {
fs::path programDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : exe.parent_path();
}

bool inside(const fs::path& dir, const fs::path& root) {
  std::error_code ec;
  const fs::path d = fs::weakly_canonical(dir, ec), r = fs::weakly_canonical(root, ec);
  auto [end, unused] = std::mismatch(r.begin(), r.end(), d.begin(), d.end());
  return !r.empty() && end == r.end();
}
}  // namespace

std::string demoCorpusDir() {
  const fs::path dir = programDir();
  const fs::path installed = (dir / ORVENA_INSTALLED_DEMO).lexically_normal();
  std::error_code ec;
  if (fs::exists(installed, ec) || !inside(dir, ORVENA_BUILD_DIR)) return installed.string();
  return ORVENA_DEMO_CORPUS_DIR;
}

}  // namespace orvena::server
