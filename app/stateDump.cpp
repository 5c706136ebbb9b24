#include "app/stateDump.h"

#include "controls/retryBox.h"
#include "editing/configScreen.h"
#include "editing/insightPopup.h"
#include "help/aboutScreen.h"
#include "help/helpPopup.h"
#include "help/helpScreen.h"
#include "map/cloudView.h"
#include "menu/mainMenu.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/native.h"
#include "platform/textField.h"
#include "platform/tweetComposer.h"
#include "platform/webView.h"
#include "sharing/sharePopup.h"
#include "shell/app.h"
#include "stories/favouritesList.h"
#include "stories/storyPopup.h"
#include "stories/tileNews.h"

namespace stateDump {

using platform::Json;

namespace {
Json ints(const std::vector<int>& v) {
  Json j = Json::array();
  for (int x : v) j.push_back(x);
  return j;
}

void collectTexts(const platform::ObjectPtr& o, std::vector<std::string>& out) {
  if (auto t = std::dynamic_pointer_cast<platform::Text>(o)) {
    if (t->name == "bannerLine") out.push_back(t->text());
  } else if (auto g = std::dynamic_pointer_cast<platform::Group>(o)) {
    for (const auto& c : g->children()) collectTexts(c, out);
  }
}
}  // namespace

Json dumpState(const platform::Engine& engine) {
  Json d = Json::object();
  if (!shell::running()) return d;
  auto& a = shell::app();
  d["time"] = platform::frames::now();
  d["currState"] = shell::stateName(a.currState);
  d["prevState"] = shell::stateName(a.prevState);
  d["isPortrait"] = a.screen.isPortrait ? Json(*a.screen.isPortrait) : Json(nullptr);
  d["screen"] = {{"_W", a.screen.contentWidth}, {"_H", a.screen.contentHeight}, {"minVisX", a.screen.minVisX}, {"minVisY", a.screen.minVisY},
                 {"maxVisX", a.screen.maxVisX}, {"maxVisY", a.screen.maxVisY}, {"screenWidth", a.screen.screenWidth},
                 {"screenHeight", a.screen.screenHeight}};
  Json ins = Json::array();
  for (const auto& i : a.insights) {
    Json kw = Json::array();
    for (const auto& k : i->keywords) kw.push_back(k);
    ins.push_back({{"id", i->id}, {"name", i->name}, {"color", insight::code(i->color)}, {"server", i->server},
                   {"timeWindow", insight::code(i->timeWindow)}, {"numItems", insight::code(i->numItems)}, {"keywords", kw},
                   {"categoriesFilters", ints(i->categoriesFilters)}, {"mediaFilters", ints(i->mediaFilters)}});
  }
  d["insights"] = ins;
  d["currInsight"] = a.currInsight ? Json(a.currInsight->id) : Json(nullptr);
  d["helpPressed"] = Json(std::vector<bool>(a.help.helpPressed.begin(), a.help.helpPressed.end()));

  if (const auto* b = retryBox::instance()) {
    Json lines = Json::array();
    for (const auto& l : retryBox::lines()) lines.push_back(l);
    d["statusBox"] = {{"type", retryBox::typeName(b->type)}, {"visible", b->group->isVisible()},
                      {"alpha", b->group->alpha()}, {"showing", b->showing}, {"opened", b->opened},
                      {"hiding", b->hiding}, {"isGrouped", b->isGrouped}, {"lines", lines}};
  } else {
    d["statusBox"] = nullptr;
  }
  if (a.screen.banner) {
    std::vector<std::string> lines;
    collectTexts(a.screen.banner, lines);
    d["banner"] = {{"lines", lines}, {"alpha", a.screen.banner->alpha()}};
  } else {
    d["banner"] = nullptr;
  }
  if (auto al = engine.alert())
    d["alert"] = {{"title", al->title}, {"message", al->message}, {"buttons", al->buttons}};
  else
    d["alert"] = nullptr;
  d["analytics"] = platform::analytics::events();
  Json req = Json::array();
  for (const auto& r : engine.requests()) req.push_back({{"method", r.method}, {"url", r.url}});
  d["requests"] = req;
  Json mails = Json::array();
  for (const auto& m : engine.mails()) {
    Json att = Json::array();
    for (const auto& x : m.attachments) att.push_back({{"file", x.file}, {"type", x.type}});
    mails.push_back({{"to", m.to}, {"subject", m.subject}, {"body", m.body}, {"attachments", att}});
  }
  d["mailto"] = mails;
  d["openedURLs"] = engine.openedURLs();
  d["mainMenu"] = mainMenu::debugState();
  d["newInsightDialog"] = insightPopup::debugState();
  d["configPanel"] = configScreen::debugState();
  d["helpPopup"] = helpPopup::debugState();
  d["helpScreen"] = helpScreen::debugState();
  d["aboutScreen"] = aboutScreen::debugState();
  d["storyPopup"] = storyPopup::debugState();
  d["favouritesList"] = favouritesList::debugState();
  d["favourites"] = a.favourites;
  d["currTileNewsOpened"] = tileNews::storyOpen();
  if (auto f = platform::native::shownTextField()) {
    const auto b = f->screenFrame();
    d["textField"] = {{"text", f->text()}, {"focused", f->focused()}, {"x", (b.xMin + b.xMax) / 2},
                      {"y", (b.yMin + b.yMax) / 2}, {"width", b.width()}, {"height", b.height()}};
  } else {
    d["textField"] = nullptr;
  }
  d["map"] = cloudView::debugState();
  Json marks = Json::array();
  for (const auto& [guid, read] : a.markRead)
    if (read) marks.push_back(guid);
  d["markRead"] = marks;
  d["activityIndicator"] = platform::native::activityIndicator();
  d["sounds"] = platform::sound::played().size();
  d["exitRequested"] = engine.exitRequested();
  d["sharePopup"] = sharePopup::debugState();
  d["webView"] = platform::webView::isOpen()
                     ? Json{{"url", platform::webView::url()}, {"open", true}}
                     : Json(nullptr);
  const auto tweet = platform::tweetComposer::lastText();
  d["composer"] = tweet ? Json{{"text", *tweet}} : Json(nullptr);
  return d;
}

std::string text(const platform::Engine& engine) {
  // Texts come from files and the network: a stray byte must not stop the dump.
  return dumpState(engine).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace stateDump
