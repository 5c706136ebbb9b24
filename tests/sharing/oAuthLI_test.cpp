// The signer against the published OAuth 1.0a examples: RFC 5849 and Twitter's signing walk-through.
#include "sharing/oAuthLI.h"

#include <gtest/gtest.h>

#include "platform/crypto.h"

namespace {

using oAuthLI::Params;

// Checks the signer from its parts up to the finished request. The published vectors go through
// oAuthSign as a whole and compare the signature at the end of its result; the tests after them
// take the base string, the encoding, the key and the header one by one. The signer keeps state
// between calls: the realm, the clock and the Authorization header of the latest signing. A test
// therefore signs first and reads authorizationHeader afterwards.
struct Vector {
  const char* label;
  const char* method;
  const char* url;
  Params params;  // oauth_token_secret included where the example has one
  const char* consumerSecret;
  const char* signature;  // Base64, before percent-encoding
};

class PublishedVectors : public ::testing::TestWithParam<Vector> {};

TEST_P(PublishedVectors, SignatureMatches) {
  // The expected signature is encoded before the comparison, so one ending in "/XKycU=" must
  // appear as "%2FXKycU%3D".
  const Vector& v = GetParam();
  const std::string signedText = oAuthLI::oAuthSign(v.url, v.method, v.params, v.consumerSecret);
  const std::string expectedTail = "&oauth_signature=" + oAuthLI::encodeParameter(v.signature);
  // Stops the test before the subtraction below can wrap around and make substr throw.
  ASSERT_GE(signedText.size(), expectedTail.size());
  EXPECT_EQ(signedText.substr(signedText.size() - expectedTail.size()), expectedTail) << signedText;
  // The token secret signs but never travels.
  EXPECT_EQ(signedText.find("oauth_token_secret"), std::string::npos);
  // The header was built by the oAuthSign call above, so this looks at the same request.
  EXPECT_EQ(oAuthLI::authorizationHeader().find("oauth_token_secret"), std::string::npos);
}

// The token secret is passed among the parameters, yet it has to go into the key and not into the
// signed text. The first vector has none and covers a key with an empty second half. Ordinary
// parameters such as "file" and "status" are signed together with the oauth ones.
const Vector kVectors[] = {
    {"rfc5849_temporary_credentials", "POST", "https://photos.example.net/initiate",
     {{"oauth_consumer_key", "dpx95u4j0o4d8s18"}, {"oauth_signature_method", "HMAC-SHA1"},
      {"oauth_timestamp", "137131200"}, {"oauth_nonce", "wIjqoS"},
      {"oauth_callback", "http://printer.example.com/ready"}},
     "kd94hf93k423kf44", "74KNZJeDHnMBp0EMJ9ZHt/XKycU="},
    {"rfc5849_token_credentials", "POST", "https://photos.example.net/token",
     {{"oauth_consumer_key", "dpx95u4j0o4d8s18"}, {"oauth_token", "hh8y41x9cueuliin"},
      {"oauth_signature_method", "HMAC-SHA1"}, {"oauth_timestamp", "137131201"}, {"oauth_nonce", "walatlh"},
      {"oauth_verifier", "hftd8co62aka9941"}, {"oauth_token_secret", "hdro6908p8h5va26"}},
     "kd94hf93k423kf44", "gKgrFCywp7rO0OXSjdot/IHF7IU="},
    {"rfc5849_protected_resource", "GET", "http://photos.example.net/photos",
     {{"file", "vacation.jpg"}, {"size", "original"}, {"oauth_consumer_key", "dpx95u4j0o4d8s18"},
      {"oauth_token", "nnpp935s01sl7vtp"}, {"oauth_signature_method", "HMAC-SHA1"},
      {"oauth_timestamp", "137131202"}, {"oauth_nonce", "chapoH"}, {"oauth_token_secret", "pfsferu6ol9j7j98"}},
     "kd94hf93k423kf44", "MdpQcU8iPSUjWoN/UDMsK2sui9I="},
    {"twitter_status_update", "POST", "https://api.twitter.com/1.1/statuses/update.json",
     {{"status", "Hello Ladies + Gentlemen, a signed OAuth request!"}, {"include_entities", "true"},
      {"oauth_consumer_key", "xvz1evFS4wEEPTGEFPHBog"}, {"oauth_nonce", "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg"},
      {"oauth_signature_method", "HMAC-SHA1"}, {"oauth_timestamp", "1318622958"},
      {"oauth_token", "379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd"}, {"oauth_version", "1.0"},
      {"oauth_token_secret", "LsukesMgRwP8rfpOu3erTl4C94tRXMEQjU6YOh0gV"}},
     "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw", "hCtSmYh+iHYCEqBWrE7C7hYmtUk="},
};
// The labels become part of the test names, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Signer, PublishedVectors, ::testing::ValuesIn(kVectors),
                         [](const auto& i) { return std::string(i.param.label); });

// RFC 5849 section 3.4.1.1: repeated names ordered by value, encoded twice in the base string.
TEST(Signer, BaseStringOfTheRfcExample) {
  // The pairs are given out of order on purpose. Sorting goes by the encoded name: "c@" becomes
  // "c%40" and comes before "c2" because "%" is lower than "2", although "@" is higher. The value
  // "r b" turns into "r%20b" and then "r%2520b" in the base string.
  const Params p = {{"b5", "=%3D"}, {"a3", "a"}, {"c@", ""}, {"a2", "r b"},
                    {"oauth_consumer_key", "9dagj38o78pch4q4"}, {"oauth_token", "kkg2d1bg8f75shh5"},
                    {"oauth_signature_method", "HMAC-SHA1"}, {"oauth_timestamp", "137131201"},
                    {"oauth_nonce", "7d8f3e4a"}, {"c2", ""}, {"a3", "2 q"}};
  EXPECT_EQ(oAuthLI::signatureBaseString("POST", "http://example.com/request", oAuthLI::normalizedParameters(p)),
            "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D"
            "%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9dagj38o78pch4q4%26oauth_nonce%3D7d8f3e4a"
            "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5");
}

TEST(Signer, PercentEncoding) {
  const std::pair<const char*, const char*> cases[] = {
      {"a b&c/~", "a%20b%26c%2F~"},
      {"-._~AZaz09", "-._~AZaz09"},
      {"+=%", "%2B%3D%25"},
      {"\xC3\xA9", "%C3%A9"},  // byte by byte, upper-case digits
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(oAuthLI::encodeParameter(in), out) << in;
}

// The key is both secrets, each encoded, joined by "&", and the "&" stays when there is no token
// secret: "c s" alone gives "c%20s&". The last argument of sha1 chooses raw bytes or hex, and the
// 20 bytes of the digest make 40 hex digits.
TEST(Signer, KeyWithoutTokenSecretEndsInAmpersand) {
  const std::string base = "GET&x&y";
  EXPECT_EQ(oAuthLI::signature(base, "c s", ""), platform::crypto::base64(oAuthLI::sha1(base, "c%20s&", true)));
  EXPECT_EQ(oAuthLI::signature(base, "c s", "t/"), platform::crypto::base64(oAuthLI::sha1(base, "c%20s&t%2F", true)));
  EXPECT_EQ(oAuthLI::sha1(base, "k", false), platform::crypto::hex(oAuthLI::sha1(base, "k", true)));
  EXPECT_EQ(oAuthLI::sha1(base, "k", false).size(), 40u);
}

TEST(Signer, HeaderHoldsRealmAndOauthItemsOnly) {
  // The realm is not an argument of oAuthSign, so it is set before signing.
  oAuthLI::setRealm("https://api.linkedin.example/");
  const std::string s = oAuthLI::oAuthSign("https://api.linkedin.example/uas/oauth/requestToken", "POST",
                                           {{"oauth_consumer_key", "k"}, {"scope", "rw_nus r_basicprofile"},
                                            {"oauth_callback", "http://cb.example/x?a=1"}},
                                           "s");
  const std::string& h = oAuthLI::authorizationHeader();
  EXPECT_EQ(h.rfind("OAuth realm=\"https%3A%2F%2Fapi.linkedin.example%2F\", ", 0), 0u) << h;
  EXPECT_NE(h.find("oauth_callback=\"http%3A%2F%2Fcb.example%2Fx%3Fa%3D1\""), std::string::npos) << h;
  EXPECT_EQ(h.find("scope"), std::string::npos) << h;
  // The signature comes last, encoded once, and equals the one in the signed string.
  const auto sig = s.substr(s.find("&oauth_signature=") + 17);
  // The 17 above is the length of "&oauth_signature=". The 20 here counts the 19 characters of the
  // text before the value and the closing quote after it.
  EXPECT_EQ(h.substr(h.size() - sig.size() - 20), ", oauth_signature=\"" + sig + "\"");
  // The form body holds the scope, encoded, and no "+" for a blank.
  EXPECT_NE(s.find("scope=rw_nus%20r_basicprofile"), std::string::npos) << s;
}

// For GET the result is a whole URL ready to be requested, with the signature as its last
// parameter.
TEST(Signer, GetPrefixesTheUrl) {
  const std::string s = oAuthLI::oAuthSign("http://h/v1/people/~", "GET", {{"oauth_token", "t"}}, "s");
  EXPECT_EQ(s.rfind("http://h/v1/people/~?oauth_token=t&oauth_signature=", 0), 0u) << s;
}

TEST(Signer, TimestampIsOneSecondAhead) {
  oAuthLI::setClock([] { return 1700000000LL; });
  EXPECT_EQ(oAuthLI::getTimestamp(), "1700000001");
  // Takes the fixed clock out again, as it would otherwise stay in force for tests that run later
  // in the same process.
  oAuthLI::setClock(nullptr);
}

}  // namespace
