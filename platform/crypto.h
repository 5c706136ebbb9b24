#pragma once
// HMAC-SHA1, Base64 and hexadecimal text for request signing. Bytes in, bytes out.
#include <string>

namespace platform::crypto {

// The 20-byte HMAC-SHA1 digest of text under key.
std::string hmacSha1(const std::string& key, const std::string& text);
std::string base64(const std::string& bytes);
// Lower-case hexadecimal text of the bytes.
std::string hex(const std::string& bytes);

}  // namespace platform::crypto
