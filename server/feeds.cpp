#include "server/feeds.h"

#include <cctype>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>

#include "server/htmlText.h"
#include "server/localTime.h"

namespace orvena::server {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string_view localName(const char* name) {
  std::string_view n(name);
  size_t colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

pugi::xml_node child(pugi::xml_node parent, std::string_view local) {
  for (auto c : parent.children())
    if (c.type() == pugi::node_element && localName(c.name()) == local) return c;
  return {};
}

// The character data directly inside an element, CDATA sections included.
std::string text(pugi::xml_node node) {
  std::string out;
  for (auto c : node.children())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  return out;
}

std::string innerXml(pugi::xml_node node) {
  std::ostringstream os;
  for (auto c : node.children()) c.print(os, "", pugi::format_raw);
  return os.str();
}

// A few usual spellings besides the names themselves.
std::optional<Category> categoryFromLabel(std::string_view label) {
  label = trim(label);
  if (auto c = categoryFromName(label)) return c;
  std::string low;
  for (char ch : label) low += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (low == "job" || low == "careers") return Category::Jobs;
  if (low == "resource") return Category::Resources;
  if (low == "patients") return Category::Patient;
  return std::nullopt;
}

std::optional<MediaType> mediaTypeFromLabel(std::string_view label) {
  label = trim(label);
  if (auto m = mediaTypeFromName(label)) return m;
  std::string low;
  for (char ch : label) low += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (low == "podcast") return MediaType::Podcasts;
  if (low == "blog") return MediaType::Blogs;
  if (low == "tweet" || low == "tweets") return MediaType::Twitter;
  return std::nullopt;
}

// Category and media type from the manifest, else from the item's own category labels.
bool classify(StoryInput& s, const FeedDefaults& d, const std::vector<std::string>& labels,
              std::string& reason) {
  std::optional<Category> category = d.category;
  std::optional<MediaType> media = d.mediaType;
  for (const auto& l : labels) {
    if (!category) category = categoryFromLabel(l);
    if (!media) media = mediaTypeFromLabel(l);
  }
  if (!category) {
    reason = "no category: the item names none and the manifest declares none";
    return false;
  }
  if (!media) {
    reason = "no media type: the item names none and the manifest declares none";
    return false;
  }
  s.category = *category;
  s.mediaType = *media;
  return true;
}

// A summary for an item that has none: the first words of its content.
std::string summaryOf(std::string_view content) {
  std::string plain = plainTextFromHtml(content);
  if (plain.size() > 280) {
    size_t cut = plain.rfind(' ', 280);
    plain = plain.substr(0, cut == std::string::npos ? 280 : cut) + " ...";
  }
  return plain;
}

// An http or https address with a host: the only links the app may open.
bool looksLikeUrl(std::string_view s) {
  auto lower = [](std::string_view t) {
    std::string out(t);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  size_t rest = 0;
  if (lower(s.substr(0, 7)) == "http://") rest = 7;
  else if (lower(s.substr(0, 8)) == "https://") rest = 8;
  else return false;
  return rest < s.size() && s[rest] != '/' && s[rest] != '?' && s[rest] != '#';
}

// Fills the required fields' checks shared by RSS and Atom.
// dateText: the item's date as written, when it has one.
FeedItem finish(std::string where, StoryInput s, const FeedDefaults& d,
                const std::vector<std::string>& labels, const std::optional<std::string>& dateText) {
  FeedItem item{std::move(where), std::nullopt, {}};
  if (s.title.empty() && s.description.empty()) {
    item.skipReason = "no title and no description";
  } else if (s.link.empty()) {
    item.skipReason = "no link";
  } else if (!looksLikeUrl(s.link)) {
    item.skipReason = "link is not http or https: " + s.link.substr(0, 200);
  } else if (dateText && !s.published) {
    item.skipReason = "unreadable or out-of-range date: " + dateText->substr(0, 100);
  } else {
    if (s.sourceGuid.empty()) s.sourceGuid = s.link;
    if (classify(s, d, labels, item.skipReason)) item.story = std::move(s);
  }
  return item;
}

void parseRss(pugi::xml_node rss, const FeedDefaults& d, FeedInfo& out, const ItemSink& sink) {
  pugi::xml_node channel = child(rss, "channel");
  if (!channel) {
    out.error = "an RSS document without a channel";
    return;
  }
  int n = 0;
  for (auto it : channel.children()) {
    if (it.type() != pugi::node_element || localName(it.name()) != "item") continue;
    ++n;
    StoryInput s;
    s.title = plainTextFromHtml(text(child(it, "title")));
    s.link = std::string(trim(text(child(it, "link"))));
    pugi::xml_node guid = child(it, "guid");
    s.sourceGuid = std::string(trim(text(guid)));
    bool permaLink = std::string_view(guid.attribute("isPermaLink").as_string("true")) != "false";
    if (s.link.empty() && permaLink && looksLikeUrl(s.sourceGuid)) s.link = s.sourceGuid;
    std::string description = text(child(it, "description"));
    s.description = plainTextFromHtml(description);
    pugi::xml_node encoded = it.child("content:encoded");
    if (!encoded) encoded = child(it, "encoded");
    s.content = encoded ? text(encoded) : description;
    if (s.description.empty()) s.description = summaryOf(s.content);
    pugi::xml_node date = child(it, "pubDate");
    if (!date) date = child(it, "date");  // dc:date
    std::optional<std::string> dateText;
    if (date) {
      dateText = text(date);
      s.published = parseFeedDate(*dateText);
    }
    std::vector<std::string> labels;
    for (auto c : it.children())
      if (c.type() == pugi::node_element && localName(c.name()) == "category") labels.push_back(text(c));
    ++out.items;
    sink(finish("item " + std::to_string(n), std::move(s), d, labels, dateText));
  }
}

// The text of an Atom text construct (type text, html or xhtml) and, for html and xhtml,
// its markup.
std::string atomMarkup(pugi::xml_node node) {
  std::string_view type = node.attribute("type").as_string("text");
  if (type == "xhtml") {
    pugi::xml_node div = child(node, "div");
    return innerXml(div ? div : node);
  }
  return text(node);
}

std::string atomPlain(pugi::xml_node node) {
  std::string_view type = node.attribute("type").as_string("text");
  if (type == "text") return std::string(trim(text(node)));
  return plainTextFromHtml(atomMarkup(node));
}

void parseAtom(pugi::xml_node feed, const FeedDefaults& d, FeedInfo& out, const ItemSink& sink) {
  int n = 0;
  for (auto e : feed.children()) {
    if (e.type() != pugi::node_element || localName(e.name()) != "entry") continue;
    ++n;
    StoryInput s;
    s.title = atomPlain(child(e, "title"));
    s.sourceGuid = std::string(trim(text(child(e, "id"))));
    for (auto l : e.children()) {
      if (l.type() != pugi::node_element || localName(l.name()) != "link") continue;
      std::string_view rel = l.attribute("rel").as_string("alternate");
      if (rel == "alternate") {
        s.link = std::string(trim(l.attribute("href").as_string()));
        break;
      }
    }
    pugi::xml_node summary = child(e, "summary");
    pugi::xml_node content = child(e, "content");
    s.description = summary ? atomPlain(summary) : std::string();
    s.content = content ? atomMarkup(content) : summary ? atomMarkup(summary) : std::string();
    if (s.description.empty()) s.description = summaryOf(s.content);
    pugi::xml_node date = child(e, "published");
    if (!date) date = child(e, "updated");
    std::optional<std::string> dateText;
    if (date) {
      dateText = text(date);
      s.published = parseFeedDate(*dateText);
    }
    std::vector<std::string> labels;
    for (auto c : e.children()) {
      if (c.type() != pugi::node_element || localName(c.name()) != "category") continue;
      labels.emplace_back(c.attribute("term").as_string());
      if (c.attribute("label")) labels.emplace_back(c.attribute("label").as_string());
    }
    ++out.items;
    sink(finish("entry " + std::to_string(n), std::move(s), d, labels, dateText));
  }
}

bool urlSafeSlug(std::string_view s) {
  if (s.empty() || s.size() > 200) return false;
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')) return false;
  return s != "." && s != "..";
}

FeedItem jsonLine(const nlohmann::json& j, std::string where, const FeedDefaults& d, std::int64_t now) {
  FeedItem item{std::move(where), std::nullopt, {}};
  auto skip = [&](std::string reason) {
    item.skipReason = std::move(reason);
    return item;
  };
  if (!j.is_object()) return skip("not a JSON object");
  auto str = [&](const char* key, std::string& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  auto num = [&](const char* key, int lo, int hi, int& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    auto v = it->get<long long>();
    if (v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
  };
  StoryInput s;
  for (auto [key, field] : {std::pair{"slug", &s.slug}, std::pair{"title", &s.title},
                            std::pair{"description", &s.description}, std::pair{"content", &s.content},
                            std::pair{"link", &s.link}})
    if (!str(key, *field)) return skip(std::string("\"") + key + "\" missing or not a text");
  if (!urlSafeSlug(s.slug)) return skip("\"slug\" is not url-safe: " + s.slug);
  if (s.title.empty() && s.description.empty()) return skip("no title and no description");
  if (s.link.empty()) return skip("no link");
  if (!looksLikeUrl(s.link)) return skip("link is not http or https: " + s.link.substr(0, 200));

  std::string category, media;
  if (str("category", category)) {
    auto c = categoryFromName(category);
    if (!c) return skip("unknown category \"" + category + "\"");
    s.category = *c;
  } else if (d.category) {
    s.category = *d.category;
  } else {
    return skip("\"category\" missing");
  }
  if (str("mediatype", media)) {
    auto m = mediaTypeFromName(media);
    if (!m) return skip("unknown media type \"" + media + "\"");
    s.mediaType = *m;
  } else if (d.mediaType) {
    s.mediaType = *d.mediaType;
  } else {
    return skip("\"mediatype\" missing");
  }

  int age = 0, hour = 0, minute = 0;
  if (!num("age_days", 0, 36500, age)) return skip("\"age_days\" missing or not a whole number of days");
  if (!num("hour", 0, 23, hour)) return skip("\"hour\" missing or not from 0 to 23");
  if (!num("minute", 0, 59, minute)) return skip("\"minute\" missing or not from 0 to 59");
  std::int64_t t = localTimeDaysBefore(now, age, hour, minute);
  if (t > now) t = localTimeDaysBefore(now, age + 1, hour, minute);
  s.published = t;
  s.sourceGuid = "slug:" + s.slug;
  item.story = std::move(s);
  return item;
}

void parseJsonLines(std::istream& in, std::string first, int firstLineNo, const FeedDefaults& d,
                    std::int64_t now, FeedInfo& out, const ItemSink& sink) {
  std::string line = std::move(first);
  int lineNo = firstLineNo;
  for (bool more = true; more; ++lineNo) {
    std::string_view text = trim(line);
    if (!text.empty()) {
      std::string where = "line " + std::to_string(lineNo);
      ++out.items;
      auto j = nlohmann::json::parse(text, nullptr, false);
      if (j.is_discarded())
        sink(FeedItem{where, std::nullopt, "not valid JSON"});
      else
        sink(jsonLine(j, where, d, now));
    }
    more = static_cast<bool>(std::getline(in, line));
  }
}

}  // namespace

FeedInfo readFeed(std::istream& in, const FeedDefaults& defaults, std::int64_t now, const ItemSink& sink) {
  FeedInfo out;
  std::string first;
  std::getline(in, first);
  if (first.compare(0, 3, "\xEF\xBB\xBF") == 0) first.erase(0, 3);
  int blankLines = 0;
  for (std::string next; trim(first).empty() && std::getline(in, next); ++blankLines) first = std::move(next);
  std::string_view start = trim(first);
  if (!start.empty() && start.front() == '{') {
    out.format = FeedFormat::JsonLines;
    parseJsonLines(in, std::move(first), blankLines + 1, defaults, now, out, sink);
    return out;
  }
  std::ostringstream rest;
  rest << std::string(static_cast<size_t>(blankLines), '\n') << first << '\n' << in.rdbuf();
  std::string text = rest.str();
  pugi::xml_document doc;
  // Default parsing expands no external entity and reads no DTD.
  pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size());
  if (!result) {
    out.error = std::string("not well-formed XML (") + result.description() + " at byte " +
                std::to_string(result.offset) + ")";
    return out;
  }
  pugi::xml_node root = doc.document_element();
  std::string_view name = localName(root.name());
  if (name == "rss") {
    out.format = FeedFormat::Rss;
    parseRss(root, defaults, out, sink);
  } else if (name == "feed") {
    out.format = FeedFormat::Atom;
    parseAtom(root, defaults, out, sink);
  } else {
    out.error = "neither RSS 2.0 nor Atom nor JSON lines (root element <" + std::string(root.name()) + ">)";
  }
  return out;
}

}  // namespace orvena::server
