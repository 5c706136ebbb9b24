#pragma once
// The story popup's own encoding of a story's link for the browser.
#include <string>

namespace linkEncoding {

// "{", "}", "&", "=", "+" and control characters become "%" and two upper-case hex digits,
// then spaces become "+", then every "¬" is dropped; everything else, "%" included, stays.
std::string urlencode(const std::string& link);

}  // namespace linkEncoding
