#include "server/documents.h"

#include <cstdio>

#include "server/htmlText.h"
#include "server/localTime.h"
#include "server/xmlText.h"

namespace orvena::server {
namespace {

constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\" "
    "xmlns:dodid=\"urn:orvena:search\">\n<channel>";
constexpr std::string_view kTail = "</channel>\n</rss>\n";

void element(std::string& out, std::string_view name, std::string_view text) {
  out += '<';
  out += name;
  out += '>';
  appendXmlText(out, text);
  out += "</";
  out += name;
  out += '>';
}

// Written lower-case: the app files a story by finding these names in the descriptions.
void kinds(std::string& out, const Story& s) {
  out += "<dodid:categories><dodid:category>";
  element(out, "dodid:description", categoryName(s.category));
  out += "</dodid:category></dodid:categories><dodid:mediatype>";
  element(out, "dodid:description", mediaTypeName(s.mediaType));
  out += "</dodid:mediatype>";
}

// An element of the why namespace, declared on itself.
std::string whyOpen(std::string_view name) {
  return std::string("<why:").append(name).append(" xmlns:why=\"").append(kWhyNamespace).append("\">");
}

}  // namespace

std::string storyUrl(std::string_view base, std::string_view slug) {
  return std::string(base).append("/story/").append(slug);
}

std::string shortUrl(std::string_view base, std::string_view code) {
  return std::string(base).append("/s/").append(code);
}

std::string resultsDocument(const std::vector<SearchHit>& hits, std::string_view base, const ResultsExtras& extras) {
  std::string out;
  out.reserve(512 + hits.size() * 1024);
  out += kHead;
  element(out, "title", "orvena-search");
  element(out, "link", std::string(base) + "/");
  element(out, "description", std::to_string(hits.size()) + " stories");
  if (extras.leftOut) {
    out += whyOpen("muted");
    out += std::to_string(*extras.leftOut);
    out += "</why:muted>";
  }
  out += '\n';
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const SearchHit& hit = hits[i];
    const Story& s = hit.story;
    out += "<item>";
    element(out, "title", s.title);
    element(out, "description", s.description);
    element(out, "link", s.link);
    element(out, "guid", storyUrl(base, s.slug));
    element(out, "atom:updated", formatLocalDateTime(s.published));
    char score[16];
    std::snprintf(score, sizeof score, "%.3f", hit.relevance);
    element(out, "dodid:qascore", score);
    element(out, "dodid:shorturl", shortUrl(base, s.shortCode));
    kinds(out, s);
    if (i < extras.matched.size() && !extras.matched[i].empty()) {
      out += whyOpen("matched");
      for (const auto& k : extras.matched[i]) element(out, "why:keyword", k);
      out += "</why:matched>";
    }
    out += "</item>\n";
  }
  out += kTail;
  return out;
}

std::string storyDocument(const Story& s, std::string_view base) {
  std::string out;
  out.reserve(1024 + s.content.size() * 11 / 10);
  out += kHead;
  element(out, "title", s.title);
  element(out, "link", storyUrl(base, s.slug));
  element(out, "description", "A story of orvena-search");
  out += "\n<item>";
  element(out, "title", s.title);
  element(out, "link", s.link);
  element(out, "guid", storyUrl(base, s.slug));
  element(out, "atom:updated", formatLocalDateTime(s.published));
  element(out, "description", s.description);
  // Stories keep their markup for the index; readers get the text, which they show as it is.
  element(out, "dodid:content", readableTextFromHtml(s.content));
  element(out, "dodid:shorturl", shortUrl(base, s.shortCode));
  kinds(out, s);
  out += "</item>\n";
  out += kTail;
  return out;
}

}  // namespace orvena::server
