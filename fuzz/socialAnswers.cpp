// The JSON answers of the Twitter and LinkedIn services: to a tweet, to a share and the
// LinkedIn profile.
#include <cstdint>
#include <string>

#include "fuzzCheck.h"
#include "sharing/linkedIn.h"
#include "sharing/twitterLogin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto tweet = twitterLogin::readTweetAnswer(text);
  FUZZ_CHECK((tweet.kind == twitterLogin::TweetAnswer::Kind::Unreachable) == text.empty());
  if (tweet.kind != twitterLogin::TweetAnswer::Kind::Refused) FUZZ_CHECK(tweet.message.empty());
  const auto share = linkedIn::readShareAnswer(false, text);
  if (share.kind != linkedIn::ShareAnswer::Kind::Refused) FUZZ_CHECK(share.message.empty());
  FUZZ_CHECK(linkedIn::readShareAnswer(true, text).kind == linkedIn::ShareAnswer::Kind::Failed);
  if (const auto name = linkedIn::profileName(text)) FUZZ_CHECK(!name->empty());
  return 0;
}
