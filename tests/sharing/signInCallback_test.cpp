// Which URLs of a sign-in page end the sign-in, and how.
#include <gtest/gtest.h>

#include "sharing/signInCallback.h"

namespace {

using sharing::SignInCallback;
using Kind = SignInCallback::Kind;

// Both query values are percent-decoded before use: a%2Bb becomes "a+b" and matches the expected
// token, while a bare a+b becomes "a b" and is declined. The login page carries the callback
// address inside its own query, so an address found anywhere but at the front of the URL must not
// count.
TEST(SignInCallback, OnlyTheCallbackPageWithThisSignInsTokenApproves) {
  const std::string cb = "http://cb.test/tw";
  const struct {
    const char* url;
    Kind kind;
    const char* verifier;
  } cases[] = {
      {"http://cb.test/tw?oauth_token=a%2Bb&oauth_verifier=v%201", Kind::Approved, "v 1"},
      {"http://cb.test/tw?oauth_verifier=v&oauth_token=a+b", Kind::Declined, ""},  // "+" is a space
      {"http://cb.test/tw?oauth_token=other&oauth_verifier=v", Kind::Declined, ""},
      {"http://cb.test/tw?denied=a%2Bb", Kind::Declined, ""},
      {"http://cb.test/tw", Kind::Declined, ""},
      {"http://tw.test/login?next=http://cb.test/tw?oauth_token=a%2Bb", Kind::Elsewhere, ""},
      {"about:blank", Kind::Elsewhere, ""},
  };
  for (const auto& c : cases) {
    const auto got = sharing::readSignInCallback(c.url, cb, "a+b");
    EXPECT_EQ(got.kind, c.kind) << c.url;
    EXPECT_EQ(got.verifier, c.verifier) << c.url;
    if (c.kind == Kind::Approved) {
      EXPECT_EQ(got.token, "a+b");
    }
  }
  // The token in this URL matches the expected one, so the callback address alone decides the
  // result.
  EXPECT_EQ(sharing::readSignInCallback("http://cb.test/tw?oauth_token=a", "", "a").kind, Kind::Elsewhere);
}

}  // namespace
