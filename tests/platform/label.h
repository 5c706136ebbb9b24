#pragma once
// Short one-line labels for table cases, so test names read well and stay the same from run
// to run (GoogleTest otherwise prints a case's raw bytes, pointers included).
#include <cstdio>
#include <ostream>
#include <string>

namespace testing_support {

inline std::string label(const std::string& s, std::size_t max = 40) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (out.size() > max) {
      out += "...";
      break;
    }
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c < 32 || c >= 127 || c == '"' || c == '\\') {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      out += b;
    } else out += char(c);
  }
  return out + "\"";
}

}  // namespace testing_support
