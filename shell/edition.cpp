#include "shell/edition.h"

#include <cstdint>

#include "platform/device.h"
#include "text/utf8.h"
#include "shell/settings.h"

namespace edition {

using platform::Json;

void merge(Json& base, const Json& overlay) {
  if (!overlay.is_object()) return;
  for (auto it = overlay.begin(); it != overlay.end(); ++it) base[it.key()] = it.value();
}

namespace {
template <class T>
void take(const Json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it == j.end()) return;
  try {
    out = it->get<T>();
  } catch (const Json::exception&) {
  }
}

// A number within lo..hi, as an int. Never converts a value out of int's range.
bool intIn(const Json& v, long lo, long hi, int& out) {
  if (v.is_number_unsigned()) {
    const auto x = v.get<std::uint64_t>();
    if (x > std::uint64_t(hi) || (lo > 0 && x < std::uint64_t(lo))) return false;
    out = int(x);
    return true;
  }
  if (v.is_number_integer()) {
    const auto x = v.get<std::int64_t>();
    if (x < lo || x > hi) return false;
    out = int(x);
    return true;
  }
  if (v.is_number_float()) {
    const double x = v.get<double>();
    if (!(x >= double(lo) && x <= double(hi))) return false;  // NaN fails too
    out = int(x);
    return true;
  }
  return false;
}

void outOfRange(const std::string& field) {
  platform::log::warn("edition: " + field + " is out of range; the built-in value is used");
}

// An enumeration value given by member name ("BLUE") or by number; false for an unknown
// name, a number outside lo..hi or another kind of value.
template <class E, std::size_t N>
bool enumValue(const Json& v, const insight::Member<E> (&table)[N], int lo, int hi, int& out) {
  if (v.is_number()) return intIn(v, lo, hi, out);
  if (v.is_string())
    if (const auto x = insight::byName(table, v.get<std::string>()); x && insight::code(*x) >= lo && insight::code(*x) <= hi) {
      out = insight::code(*x);
      return true;
    }
  return false;
}

// Takes an enumeration field; an out-of-range or unknown value gives the fallback and is logged.
template <class E, std::size_t N>
void enumField(const Json& j, const char* key, const insight::Member<E> (&table)[N], E& out, E fallback,
               const std::string& where) {
  auto it = j.find(key);
  if (it == j.end()) return;
  int v = 0;
  if (enumValue(*it, table, 0, int(N) - 1, v)) {
    out = static_cast<E>(v);
  } else {
    outOfRange(where + "." + key);
    out = fallback;
  }
}

Rgba colour(const Json& j, const char* key, Rgba d) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_array() || it->size() < 3) return d;
  Rgba c = d;
  int* parts[] = {&c.r, &c.g, &c.b, &c.a};
  for (std::size_t i = 0; i < 4 && i < it->size(); ++i)
    if (!intIn((*it)[i], 0, 255, *parts[i])) {
      outOfRange(key);
      return d;
    }
  return c;
}

// The values of a list of names or numbers; unknown names are left out. False when a number
// is out of lo..hi.
template <class E, std::size_t N>
bool enumList(const Json& v, const insight::Member<E> (&table)[N], int lo, int hi, std::vector<int>& out) {
  std::vector<int> got;
  if (v.is_array())
    for (const auto& e : v) {
      int x = 0;
      if (e.is_number() && !intIn(e, lo, hi, x)) return false;
      if (enumValue(e, table, lo, hi, x)) got.push_back(x);
    }
  out = got;
  return true;
}

Edition build(const Json& j, const Edition* builtIn, const std::string& platformName) {
  Edition e;
  take(j, "fullTitle", e.fullTitle);
  take(j, "clients", e.clients);
  take(j, "serverName", e.serverName);
  e.popupColour = colour(j, "popupColour", builtIn ? builtIn->popupColour : e.popupColour);
  e.titleColor = colour(j, "titleColor", builtIn ? builtIn->titleColor : e.titleColor);
  take(j, "autofwd", e.autofwd);
  take(j, "facebookappID", e.facebookappID);
  take(j, "twitterKey", e.twitterKey);
  take(j, "twitterSecret", e.twitterSecret);
  take(j, "linkedInKey", e.linkedInKey);
  take(j, "linkedInSecret", e.linkedInSecret);
  // One analytics key per phone platform; none on the desktop.
  if (platformName == "ios") take(j, "flurryKeyIOS", e.flurryKey);
  if (platformName == "android") take(j, "flurryKeyAndroid", e.flurryKey);
  take(j, "probeURL", e.probeURL);
  if (auto it = j.find("probeTimeoutMs"); it != j.end()) {
    int ms = 0;
    if (intIn(*it, 1, 3000, ms)) e.probeTimeoutMs = ms;
    else if (builtIn) {
      outOfRange("probeTimeoutMs");
      e.probeTimeoutMs = builtIn->probeTimeoutMs;
    }
  }
  take(j, "ringsKeepPlaces", e.ringsKeepPlaces);
  take(j, "websiteURL", e.websiteURL);
  take(j, "contactEmail", e.contactEmail);
  take(j, "twitterCallbackURL", e.twitterCallbackURL);
  take(j, "linkedInCallbackURL", e.linkedInCallbackURL);
  take(j, "facebookCallbackURL", e.facebookCallbackURL);
  take(j, "twitterHost", e.twitterHost);
  take(j, "linkedInHost", e.linkedInHost);
  take(j, "linkedInWebHost", e.linkedInWebHost);
  take(j, "facebookHost", e.facebookHost);
  take(j, "twitterDeveloperURL", e.twitterDeveloperURL);
  take(j, "linkedInDeveloperURL", e.linkedInDeveloperURL);
  take(j, "copyright", e.copyright);
  if (auto it = j.find("partners"); it != j.end() && it->is_array())
    for (const auto& p : *it) {
      Partner pa;
      take(p, "name", pa.name);
      take(p, "logo", pa.logo);
      take(p, "url", pa.url);
      e.partners.push_back(pa);
    }
  const std::size_t maxKeywords = std::size_t(settings::Layout{}.numMaxKeywords);
  if (auto it = j.find("defaultInsights"); it != j.end() && it->is_array())
    for (const auto& d : *it) {
      const std::size_t i = e.defaultInsights.size();
      const std::string where = "defaultInsights[" + std::to_string(i) + "]";
      // Each field out of range falls back to the built-in Insight of the same place.
      const DefaultInsight fb =
          builtIn && i < builtIn->defaultInsights.size() ? builtIn->defaultInsights[i] : DefaultInsight{};
      DefaultInsight di;
      take(d, "name", di.name);
      // Stored one field a line: no line feed may stay in a name or a keyword.
      di.name = text::utf8::oneLine(di.name);
      enumField(d, "color", insight::kColorNames, di.color, fb.color, where);
      enumField(d, "timeWindow", insight::kTimeWindowNames, di.timeWindow, fb.timeWindow, where);
      enumField(d, "numItems", insight::kNumItemsNames, di.numItems, fb.numItems, where);
      take(d, "keywords", di.keywords);
      if (di.keywords.size() > maxKeywords) {
        outOfRange(where + ".keywords");
        di.keywords = fb.keywords;
      }
      for (auto& k : di.keywords) k = text::utf8::oneLine(k);
      if (auto c = d.find("categoriesFilters"); c != d.end())
        if (!enumList(*c, insight::kCategoryNames, 1, insight::kNumCategories,
                      di.categoriesFilters)) {
          outOfRange(where + ".categoriesFilters");
          di.categoriesFilters = fb.categoriesFilters;
        }
      if (auto c = d.find("mediaFilters"); c != d.end())
        if (!enumList(*c, insight::kMediaNames, 1, insight::kNumMedia, di.mediaFilters)) {
          outOfRange(where + ".mediaFilters");
          di.mediaFilters = fb.mediaFilters;
        }
      e.defaultInsights.push_back(di);
    }
  return e;
}
}  // namespace

Edition fromJson(const Json& base, const Json* overlay, const std::string& platformName) {
  Json j = base.is_object() ? base : Json::object();
  const Edition builtIn = build(j, nullptr, platformName);
  if (!overlay || !overlay->is_object()) return builtIn;
  // An overlay field of another kind than the built-in one is ignored, so the built-in
  // value stays instead of falling back to an empty one.
  for (auto it = overlay->begin(); it != overlay->end(); ++it) {
    auto old = j.find(it.key());
    const bool sameKind = old == j.end() || old->type() == it->type() || (old->is_number() && it->is_number());
    if (sameKind) j[it.key()] = it.value();
  }
  return build(j, &builtIn, platformName);
}

}  // namespace edition
