// The native services of the engine: what reaches the system's browser.
#include <gtest/gtest.h>

#include "platform/native.h"
#include "tests/support/fixtures.h"

namespace {

// Addresses from the edition reach the browser only when they are web or mail addresses.
TEST(OpenURL, OnlyHttpHttpsAndMailtoAddressesAreOpened) {
  testing_support::EngineFixture env;
  const std::pair<const char*, bool> cases[] = {
      {"https://www.orvena.example/", true}, {"http://127.0.0.1:8642/story/x", true},
      {"HTTPS://WWW.ORVENA.EXAMPLE/", true}, {"mailto:contact@orvena.example", true},
      {"javascript:alert(1)", false},        {"JavaScript:alert(1)", false},
      {"file:///etc/passwd", false},         {"", false},
      {"www.orvena.example", false},         {"http://", false},
      {"data:text/html,<script>", false},    {"mailto:", false},
      {"ftp://files.example/x", false},      {" https://www.orvena.example/", false}};
  std::vector<std::string> want;
  for (const auto& [url, opened] : cases) {
    platform::native::openURL(url);
    if (opened) want.push_back(url);
  }
  EXPECT_EQ(env.engine->openedURLs(), want);
}

}  // namespace
