#pragma once
// The addresses of a story (its slug and short code), derived from its identity so that a
// rebuilt index, in either store, hands out the addresses the app has stored.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orvena::server {

// The slug of a new story: the one its source gives, else its title's words and a hash of
// its guid.
std::string slugBase(std::string_view givenSlug, std::string_view title, std::string_view guid);

// `base`, or else base-2, base-3 ... : the first that `taken` does not report.
std::string uniqueSlug(const std::string& base, const std::function<bool(const std::string&)>& taken);

// A short code of seven or more base-36 digits hashed from the slug, the first free one.
std::string uniqueShortCode(const std::string& slug, const std::function<bool(const std::string&)>& taken);

}  // namespace orvena::server
