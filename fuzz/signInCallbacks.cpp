// The URLs a sign-in page loads, as the Twitter and LinkedIn clients judge them: the first
// line is the request token the sign-in asked for, the rest the URL.
#include <cstdint>
#include <string>

#include "fuzzCheck.h"
#include "sharing/signInCallback.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::size_t nl = text.find('\n');
  const std::string token = nl == std::string::npos ? "" : text.substr(0, nl);
  const std::string url = nl == std::string::npos ? text : text.substr(nl + 1);
  const std::string callback = "http://callback.orvena.example/twitter";
  using Kind = sharing::SignInCallback::Kind;
  const auto got = sharing::readSignInCallback(url, callback, token);
  const bool onCallback = url.rfind(callback, 0) == 0;
  FUZZ_CHECK((got.kind == Kind::Elsewhere) == !onCallback);
  if (got.kind == Kind::Approved) FUZZ_CHECK(got.token == token);
  // Without a callback page nothing ends the sign-in.
  FUZZ_CHECK(sharing::readSignInCallback(url, "", token).kind == Kind::Elsewhere);
  return 0;
}
