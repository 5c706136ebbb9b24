#include "sharing/responseToTable.h"

#include "text/percent.h"

namespace sharing {

namespace {
std::string formDecode(const std::string& text, std::size_t from, std::size_t to) {
  return text::percent::decode(std::string_view(text).substr(from, to - from), true);
}
}  // namespace

std::map<std::string, std::string> responseToTable(const std::string& text, const std::string& eq,
                                                   const std::string& sep) {
  std::map<std::string, std::string> out;
  if (eq.empty() || text.size() > kMaxFormBytes) return out;
  // One pass: each search starts where the last one ended.
  std::size_t at = 0;
  for (;;) {
    const std::size_t e = text.find(eq, at);
    if (e == std::string::npos) break;
    const std::size_t from = e + eq.size();
    const std::size_t s = sep.empty() ? std::string::npos : text.find(sep, from);
    const std::size_t to = s == std::string::npos ? text.size() : s;
    out[formDecode(text, at, e)] = formDecode(text, from, to);
    if (s == std::string::npos) break;
    at = s + sep.size();
  }
  return out;
}

std::string queryOf(const std::string& url) {
  const auto q = url.find('?');
  return q == std::string::npos ? "" : url.substr(q + 1);
}

}  // namespace sharing
