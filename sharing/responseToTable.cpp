#include "sharing/responseToTable.h"

namespace sharing {

std::map<std::string, std::string> responseToTable(const std::string& text, const std::string& eq,
                                                   const std::string& sep) {
  std::map<std::string, std::string> out;
  std::string rest = text;
  while (!eq.empty() && rest.find(eq) != std::string::npos) {
    const std::size_t e = rest.find(eq);
    const std::string key = rest.substr(0, e);
    rest = rest.substr(e + eq.size());
    const std::size_t s = sep.empty() ? std::string::npos : rest.find(sep);
    if (s == std::string::npos) {
      out[key] = rest;
      break;
    }
    out[key] = rest.substr(0, s);
    rest = rest.substr(s + sep.size());
  }
  return out;
}

std::vector<std::string> responseToList(const std::string& text, const std::string& sep) {
  std::vector<std::string> out;
  if (sep.empty()) return out;
  std::size_t at = text.find(sep);
  while (at != std::string::npos) {
    const std::size_t next = text.find(sep, at + sep.size());
    out.push_back(text.substr(at + sep.size(), next == std::string::npos ? std::string::npos : next - at - sep.size()));
    at = next;
  }
  return out;
}

}  // namespace sharing
