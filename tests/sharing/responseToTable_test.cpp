// The OAuth services' form answers and the query of a sign-in callback.
#include <gtest/gtest.h>

#include "sharing/responseToTable.h"

namespace {

using Table = std::map<std::string, std::string>;

// Covers the way from a callback URL or an answer's body to a table of decoded names and values.
// Pairs are split before they are decoded, so an escaped "&" or "=" stays inside its value, and
// the last of several equal names wins.
TEST(FormAnswer, PairsAreSplitOnceAndDecoded) {
  const struct {
    const char* text;
    Table want;
  } cases[] = {
      {"oauth_token=t1&oauth_token_secret=s1&oauth_callback_confirmed=true",
       {{"oauth_token", "t1"}, {"oauth_token_secret", "s1"}, {"oauth_callback_confirmed", "true"}}},
      // Secrets as a service escapes them: Base64 and reserved characters.
      {"oauth_token=1-at&oauth_token_secret=ab%2Bcd%2F%3D%3D", {{"oauth_token", "1-at"}, {"oauth_token_secret", "ab+cd/=="}}},
      {"oauth_token_secret=%26%3d%25%2b", {{"oauth_token_secret", "&=%+"}}},
      {"screen_name=Dr+Li&user_id=%31", {{"screen_name", "Dr Li"}, {"user_id", "1"}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"a=%zz%4", {{"a", "%zz%4"}}},  // no escape: kept as it is
      {"a=&=b", {{"a", ""}, {"", "b"}}},
      {"a=1&a=2", {{"a", "2"}}},
      {"lead&a=1", {{"lead&a", "1"}}},  // text without "=" runs into the next key
      {"a=1&trailing", {{"a", "1"}}},
      {"", {}},
      {"no pairs at all", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(sharing::responseToTable(c.text, "=", "&"), c.want) << c.text;
}

TEST(FormAnswer, AnAnswerOverTheCapIsNone) {
  // The loop stops at no more than 4 bytes below the cap, so the 3 bytes added afterwards still
  // fit and the last pair must be read.
  std::string text;
  while (text.size() <= sharing::kMaxFormBytes - 8) text += "k=v&";
  text += "t=x";
  EXPECT_EQ(sharing::responseToTable(text, "=", "&")["t"], "x");
  // 400,000 pairs: 2.4 MB.
  std::string huge;
  for (int i = 0; i < 400000; ++i) huge += "k=v&";
  // Too long an answer is dropped whole, not cut: even the pairs at its start are absent.
  EXPECT_TRUE(sharing::responseToTable(huge + "oauth_token=t", "=", "&").empty());
}

TEST(FormAnswer, TheCallbackQueryIsWhatFollowsTheFirstQuestionMark) {
  // The query comes back still escaped. Decoding it here would turn "%3F" into "?" too early;
  // responseToTable does that after splitting.
  EXPECT_EQ(sharing::queryOf("http://cb.test/tw?oauth_token=a%3Fb&oauth_verifier=v?w"), "oauth_token=a%3Fb&oauth_verifier=v?w");
  EXPECT_EQ(sharing::queryOf("http://cb.test/tw"), "");
  EXPECT_EQ(sharing::responseToTable(sharing::queryOf("http://cb.test/tw?oauth_token=a%3Fb&oauth_verifier=v?w"), "=", "&"),
            (Table{{"oauth_token", "a?b"}, {"oauth_verifier", "v?w"}}));
}

}  // namespace
