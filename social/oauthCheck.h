#pragma once
// The service side of OAuth 1.0a HMAC-SHA1: collects the parameters of a received request
// and checks its signature. Written apart from the app's signer, so each checks the other.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace social {

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::string percentEncode(const std::string& s);
// Form decoding: %XX escapes and "+" for a blank.
std::string formDecode(const std::string& s);
Pairs parseForm(const std::string& text);
// The items of an "OAuth ..." Authorization header, values decoded; realm left out. The HTTP
// library may already have decoded the header: decoding again changes nothing we send.
std::optional<Pairs> parseAuthorization(const std::string& header);

struct Received {
  std::string method;
  std::string baseURI;  // scheme, host (port included) and path, without the query
  Pairs params;         // header, query and form-body parameters, oauth_signature included
};

std::string valueOf(const Pairs& p, const std::string& key);  // "" when absent
// The HMAC-SHA1 signature, in Base64, of the request's parameters other than oauth_signature.
std::string signatureOf(const Received& r, const std::string& consumerSecret, const std::string& tokenSecret);
// True when oauth_signature matches the request under the two secrets.
bool signatureValid(const Received& r, const std::string& consumerSecret, const std::string& tokenSecret);

}  // namespace social
