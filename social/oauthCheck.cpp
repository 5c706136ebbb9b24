/*
 * Recomputes the signature of a received OAuth request and compares it with the one the request
 * carries. The two parsers turn header, query and form text into decoded pairs, which the caller
 * gathers into one Received. The signature is then built from those pairs, encoded afresh and
 * sorted, so the order in which they arrived does not matter. Nothing is kept between calls.
 */
#include "social/oauthCheck.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "text/percent.h"

namespace social {

std::string percentEncode(const std::string& s) {
  return text::percent::encode(s, text::percent::unreserved, text::percent::HexCase::upper);
}

std::string formDecode(const std::string& s) { return text::percent::decode(s, true); }

Pairs parseForm(const std::string& text) {
  Pairs out;
  std::size_t pos = 0;
  // pos may equal the size: "a=1&" leaves pos at 4, where substr gives an empty item that is
  // skipped.
  while (pos <= text.size() && !text.empty()) {
    const std::size_t amp = text.find('&', pos);
    const std::string item = text.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    if (!item.empty()) {
      // Splitting comes before decoding, so an escaped "=" or "&" stays in its value: "a=b%3Dc"
      // gives a and "b=c".
      const std::size_t eq = item.find('=');
      if (eq == std::string::npos) out.emplace_back(formDecode(item), "");
      else out.emplace_back(formDecode(item.substr(0, eq)), formDecode(item.substr(eq + 1)));
    }
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return out;
}

std::optional<Pairs> parseAuthorization(const std::string& header) {
  if (header.rfind("OAuth ", 0) != 0) return std::nullopt;
  Pairs out;
  std::size_t i = 6;
  while (i < header.size()) {
    while (i < header.size() && (header[i] == ' ' || header[i] == ',')) ++i;
    const std::size_t eq = header.find('=', i);
    // One malformed item refuses the whole header instead of returning part of it.
    if (eq == std::string::npos || eq + 1 >= header.size() || header[eq + 1] != '"') return std::nullopt;
    const std::size_t end = header.find('"', eq + 2);
    if (end == std::string::npos) return std::nullopt;
    const std::string key = header.substr(i, eq - i);
    // In the header a "+" is itself, not a blank.
    const std::string value = text::percent::decode(header.substr(eq + 2, end - eq - 2));
    if (key != "realm") out.emplace_back(key, value);
    i = end + 1;
  }
  return out;
}

// The first match wins when a key comes twice.
std::string valueOf(const Pairs& p, const std::string& key) {
  for (const auto& [k, v] : p)
    if (k == key) return v;
  return "";
}

std::string signatureOf(const Received& r, const std::string& consumerSecret, const std::string& tokenSecret) {
  Pairs enc;
  for (const auto& [k, v] : r.params)
    if (k != "oauth_signature") enc.emplace_back(percentEncode(k), percentEncode(v));
  // OAuth sorts the encoded text, by name and then value. Parameters b=2 and a="x y" become
  // "a=x%20y&b=2", and the base string encodes that again: "a%3Dx%2520y%26b%3D2".
  std::sort(enc.begin(), enc.end());
  std::string normalized;
  for (const auto& [k, v] : enc) normalized += (normalized.empty() ? "" : "&") + k + "=" + v;
  const std::string base = r.method + "&" + percentEncode(r.baseURI) + "&" + percentEncode(normalized);
  // The "&" stays even when the token secret is empty, as it is for a request token.
  const std::string key = percentEncode(consumerSecret) + "&" + percentEncode(tokenSecret);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(base.data()), base.size(),
       mac, &len);
  // A SHA-1 digest of 20 bytes makes 28 Base64 characters and a closing NUL.
  unsigned char b64[64];
  const int n = EVP_EncodeBlock(b64, mac, int(len));
  return std::string(reinterpret_cast<const char*>(b64), std::size_t(n));
}

bool signatureValid(const Received& r, const std::string& consumerSecret, const std::string& tokenSecret) {
  std::string given;  // the last one, if it comes twice
  for (const auto& [k, v] : r.params)
    if (k == "oauth_signature") given = v;
  return !given.empty() && given == signatureOf(r, consumerSecret, tokenSecret);
}

}  // namespace social
