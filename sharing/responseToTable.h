#pragma once
// Reads the form-encoded answers of the OAuth services ("k=v&k2=v2") and the query of a
// sign-in callback URL.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace sharing {

// A token answer is a few hundred bytes; a longer text is no answer.
inline constexpr std::size_t kMaxFormBytes = 64 * 1024;

// While the text holds eq, the key is the text before it and the value runs to the next sep (or
// to the end). Keys and values are decoded as form values ("+" is a space, "%" and two hex
// digits a byte). Empty for a text over kMaxFormBytes.
std::map<std::string, std::string> responseToTable(const std::string& text, const std::string& eq,
                                                   const std::string& sep);
// The part of a URL after its first "?"; empty without one.
std::string queryOf(const std::string& url);

}  // namespace sharing
