#pragma once
// What the benchmark's tools share: reading a query mix and percentiles of timings.
#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvena::bench {

inline std::vector<std::string> readLines(const std::string& path) {
  std::vector<std::string> v;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) v.push_back(line);
  if (v.empty()) throw std::runtime_error("no paths in " + path);
  return v;
}

// Sorts `v`.
inline double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace orvena::bench
