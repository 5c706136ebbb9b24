#include "stories/storyReader.h"

#include "controls/retryBox.h"
#include "platform/clock.h"
#include "platform/native.h"
#include "platform/storage.h"
#include "shell/run.h"
#include "shell/perRun.h"
#include "stories/storyPopup.h"
#include "stories/tileNews.h"

namespace storyReader {

namespace {
const platform::XmlNode* firstChild(const platform::XmlNode& n, const std::string& name) {
  for (const auto& c : n.children)
    if (c.name == name) return &c;
  return nullptr;
}
}  // namespace

std::optional<std::string> chooseContent(const platform::XmlNode& root, const std::string& tileDescription) {
  const auto* channel = firstChild(root, "channel");
  if (!channel) return std::nullopt;
  const auto* item = firstChild(*channel, "item");
  if (!item) return std::nullopt;
  for (const char* name : {"dodid:content", "description"})
    if (const auto* c = firstChild(*item, name)) return c->value.value_or("");
  return tileDescription;
}

std::optional<std::string> contentFromResponse(const platform::net::Response& r, const std::string& tileDescription) {
  if (r.isError || r.status != 200) return std::nullopt;
  // Decoded as a whole first, as results are; a text that only parses as sent is taken as sent.
  auto doc = platform::parseXml(platform::net::percentDecode(r.text));
  if (!doc) doc = platform::parseXml(r.text);
  if (!doc) return std::nullopt;
  return chooseContent(*doc, tileDescription);
}

std::string pageText(const std::string& content) {
  return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" /><title></title>"
         "<meta name=\"viewport\" content=\"width=320; initial-scale=1.0; maximum-scale=1.0; user-scalable=0;\"/>"
         "</head><body><font size=\"5\">" +
         content + "</font></body></html>";
}

std::string pageFileName(int id) { return std::to_string(id) + ".html"; }

void fetchContent(const std::string& guid, const std::string& tileDescription,
                  std::function<void(std::optional<std::string>)> done) {
  platform::net::Request req;
  req.url = guid;
  platform::net::request(req, [done = std::move(done), tileDescription](const platform::net::Response& r) {
    done(contentFromResponse(r, tileDescription));
  });
}

namespace {
struct State {
  platform::timer::Id hideTimer = 0;
};
shell::PerRun<State> state;
}  // namespace

void showUnavailable() {
  auto& st = *state;
  retryBox::setType(retryBox::Type::BadServerResponse);
  retryBox::show(true, true);
  platform::native::setActivityIndicator(false);
  tileNews::setStoryOpen(false);
  // A second failure restarts the second rather than hiding the new message early.
  if (st.hideTimer) platform::timer::cancel(st.hideTimer);
  st.hideTimer = platform::timer::performWithDelay(1000, []() {
    state->hideTimer = 0;
    retryBox::hide();
  });
}

namespace {
stories::Story storyOf(const tileNews::TileNews& t) {
  stories::Story s;
  s.article = t.article.value_or("");
  s.link = t.link;
  s.shorturl = t.shorturl;
  s.mediaType = t.mediaType;
  s.categoryType = t.categoryType;
  s.text = t.text;
  s.id = t.id;
  s.guid = t.guid;
  s.title = t.title;
  if (t.sources.size() > 1) s.sources = t.sources;
  s.matchedKeywords = t.matchedKeywords;
  s.keywordSlots = t.keywordSlots;
  return s;
}

storyPopup::TileLink linkOf(tileNews::TileNews& t) {
  std::weak_ptr<tileNews::TileNews> weak = t.shared_from_this();
  storyPopup::TileLink l;
  l.tile = t.shared_from_this();
  l.markRead = [weak]() {
    if (auto tile = weak.lock()) tile->applyReadMark();
  };
  l.onClose = [weak]() {
    auto tile = weak.lock();
    if (!tile) return;
    tile->centered = true;
    const double s = shell::screen().isPortrait.value_or(false) ? 1.65 : 0.65;
    tile->group->setScale(1.2 * s);
    platform::tween::Props p;
    p.xScale = p.yScale = s;
    p.alpha = tileNews::kRestingAlpha;
    p.time = 600;
    platform::tween::to(tile->group, p);
    if (const auto& f = tileNews::mapLink().onCloseTileNews) f(*tile);
  };
  return l;
}
}  // namespace

void getArticle(tileNews::TileNews& tile) {
  if (tile.article) {
    storyPopup::open(linkOf(tile), storyOf(tile));
    return;
  }
  platform::native::setActivityIndicator(true);
  std::weak_ptr<tileNews::TileNews> weak = tile.shared_from_this();
  fetchContent(tile.guid, tile.description, [weak](std::optional<std::string> content) {
    // The map was redrawn or left meanwhile: its tile is gone, and so is what waited for it.
    auto t = weak.lock();
    if (!t || !t->group->onStage()) return;
    if (!content) {
      showUnavailable();
      return;
    }
    platform::storage::write(pageFileName(t->id), pageText(*content));
    t->article = *content;
    storyPopup::open(linkOf(*t), storyOf(*t));
  });
}

void close(tileNews::TileNews& tile) {
  const auto* p = storyPopup::current();
  if (!p || !p->tile) return;
  const auto shown = p->tile->tile.lock();
  if (shown && shown.get() == static_cast<const void*>(&tile)) storyPopup::close();
}

}  // namespace storyReader
