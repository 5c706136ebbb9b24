#pragma once
// What the launcher tests share: waiting for a local service to come or go.
#include <chrono>
#include <thread>

#include "app/searchLauncher.h"

namespace launcher_testing {

// Whether the endpoint comes to answer (or to stop answering) within ms milliseconds.
inline bool answersWithin(const searchLauncher::Endpoint& at, bool wanted, int ms) {
  for (int waited = 0; waited < ms; waited += 50) {
    if (searchLauncher::answers(at) == wanted) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return searchLauncher::answers(at) == wanted;
}

}  // namespace launcher_testing
