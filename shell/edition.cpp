#include "shell/edition.h"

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

// An enumeration value given by member name ("BLUE") or by number.
bool enumValue(const Json& v, const util::ConstTable& table, int& out) {
  if (v.is_number_integer()) {
    out = v.get<int>();
    return true;
  }
  if (v.is_string())
    if (auto x = table.get(v.get<std::string>())) {
      out = *x;
      return true;
    }
  return false;
}

Rgba colour(const Json& j, const char* key, Rgba d) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_array() || it->size() < 3) return d;
  auto at = [&](std::size_t i, int def) { return i < it->size() && (*it)[i].is_number() ? (*it)[i].get<int>() : def; };
  return {at(0, d.r), at(1, d.g), at(2, d.b), at(3, d.a)};
}

std::vector<int> enumList(const Json& v, const util::ConstTable& table) {
  std::vector<int> out;
  if (!v.is_array()) return out;
  for (const auto& e : v) {
    int x = 0;
    if (enumValue(e, table, x)) out.push_back(x);
  }
  return out;
}
}  // namespace

Edition fromJson(const Json& base, const Json* overlay, const std::string& platformName) {
  Json j = base.is_object() ? base : Json::object();
  // An overlay field of another kind than the built-in one is ignored, so the built-in
  // value stays instead of falling back to an empty one.
  if (overlay && overlay->is_object())
    for (auto it = overlay->begin(); it != overlay->end(); ++it) {
      auto old = j.find(it.key());
      const bool sameKind = old == j.end() || old->type() == it->type() || (old->is_number() && it->is_number());
      if (sameKind) j[it.key()] = it.value();
    }
  Edition e;
  take(j, "fullTitle", e.fullTitle);
  take(j, "clients", e.clients);
  take(j, "serverName", e.serverName);
  e.popupColour = colour(j, "popupColour", e.popupColour);
  e.titleColor = colour(j, "titleColor", e.titleColor);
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
  take(j, "probeTimeoutMs", e.probeTimeoutMs);
  if (e.probeTimeoutMs <= 0 || e.probeTimeoutMs > 3000) e.probeTimeoutMs = 3000;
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
  if (auto it = j.find("defaultInsights"); it != j.end() && it->is_array())
    for (const auto& d : *it) {
      DefaultInsight di;
      take(d, "name", di.name);
      if (auto c = d.find("color"); c != d.end()) enumValue(*c, insight::colorsTable(), di.color);
      if (auto c = d.find("timeWindow"); c != d.end()) enumValue(*c, insight::timeWindowTable(), di.timeWindow);
      if (auto c = d.find("numItems"); c != d.end()) enumValue(*c, insight::numItemsTable(), di.numItems);
      take(d, "keywords", di.keywords);
      if (auto c = d.find("categoriesFilters"); c != d.end()) di.categoriesFilters = enumList(*c, insight::categoriesTable());
      if (auto c = d.find("mediaFilters"); c != d.end()) di.mediaFilters = enumList(*c, insight::mediaTable());
      e.defaultInsights.push_back(di);
    }
  return e;
}

}  // namespace edition
