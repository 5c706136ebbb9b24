#include "server/storyAddress.h"

#include <cctype>

namespace orvena::server {
namespace {

std::uint64_t fnv1a(std::string_view s) {
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

std::string base36(std::uint64_t v) {
  static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  do {
    out += digits[v % 36];
    v /= 36;
  } while (v);
  return out;
}

std::string hex(std::uint64_t v, int digits) {
  static constexpr char d[] = "0123456789abcdef";
  std::string out(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = d[v & 15];
  return out;
}

// Lower-case ASCII letters and digits of the title joined by hyphens, at most 60 characters.
std::string slugFromTitle(std::string_view title) {
  std::string out;
  bool hyphen = false;
  for (unsigned char c : title) {
    if (std::isalnum(c) && c < 0x80) {
      if (hyphen && !out.empty()) out += '-';
      hyphen = false;
      if (out.size() >= 60) break;
      out += static_cast<char>(std::tolower(c));
    } else {
      hyphen = true;
    }
  }
  return out.empty() ? "story" : out;
}

}  // namespace

std::string slugBase(std::string_view givenSlug, std::string_view title, std::string_view guid) {
  if (!givenSlug.empty()) return std::string(givenSlug);
  return slugFromTitle(title) + "-" + hex(fnv1a(guid), 10);
}

std::string uniqueSlug(const std::string& base, const std::function<bool(const std::string&)>& taken) {
  std::string slug = base;
  for (int n = 2; taken(slug); ++n) slug = base + "-" + std::to_string(n);
  return slug;
}

std::string uniqueShortCode(const std::string& slug, const std::function<bool(const std::string&)>& taken) {
  std::string full = base36(fnv1a(slug));
  for (std::size_t len = 7; len <= full.size(); ++len)
    if (!taken(full.substr(0, len))) return full.substr(0, len);
  std::string code = full;
  for (int n = 2; taken(code); ++n) code = full + base36(static_cast<unsigned>(n));
  return code;
}

}  // namespace orvena::server
