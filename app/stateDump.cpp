/*
 * Gathers a snapshot of the running app into one JSON object, reading the shell, the engine, the
 * platform layer and the screens' own debugState functions. The engine comes in as a const
 * reference, while the rest is reached through namespace-level functions, so a snapshot describes
 * the one app in this process. Lists are built as arrays, and a part that may be absent, such as
 * the alert or the banner, is written as null, so a reader finds its key either way. The text form
 * is the same object serialized, with nothing added but a final newline.
 */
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
#include "shell/run.h"
#include "shell/userState.h"
#include "stories/favouritesList.h"
#include "stories/storyPopup.h"
#include "stories/tileNews.h"

namespace stateDump {

using platform::Json;

namespace {
Json ints(const std::vector<int>& v) {
  // Starting from an array keeps an empty vector as []; a default Json would come out as null.
  Json j = Json::array();
  for (int x : v) j.push_back(x);
  return j;
}

// Walks the tree depth first, so the lines come out in child order. A Text is a leaf here and is
// taken only if it is named bannerLine; a null pointer fails both casts and adds nothing.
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
  // Before the shell runs the result is an empty object, not one filled with nulls, so a reader
  // must allow for every key being missing.
  if (!shell::running()) return d;
  d["time"] = platform::frames::now();
  d["currState"] = shell::stateName(shell::currentState());
  d["prevState"] = shell::stateName(shell::previousState());
  // The orientation is optional: null means not known yet, which differs from false.
  d["isPortrait"] = shell::screen().isPortrait ? Json(*shell::screen().isPortrait) : Json(nullptr);
  d["screen"] = {{"_W", shell::screen().contentWidth}, {"_H", shell::screen().contentHeight}, {"minVisX", shell::screen().minVisX}, {"minVisY", shell::screen().minVisY},
                 {"maxVisX", shell::screen().maxVisX}, {"maxVisY", shell::screen().maxVisY}, {"screenWidth", shell::screen().screenWidth},
                 {"screenHeight", shell::screen().screenHeight}};
  Json ins = Json::array();
  for (const auto& i : shell::insights()) {
    Json kw = Json::array();
    for (const auto& k : i->keywords) kw.push_back(k);
    ins.push_back({{"id", i->id}, {"name", i->name}, {"color", insight::code(i->color)}, {"server", i->server},
                   {"timeWindow", insight::code(i->timeWindow)}, {"numItems", insight::code(i->numItems)}, {"keywords", kw},
                   {"categoriesFilters", ints(i->categoriesFilters)}, {"mediaFilters", ints(i->mediaFilters)},
                   {"mutedWords", i->mutedWords}});
  }
  d["insights"] = ins;
  d["currInsight"] = shell::currentInsight() ? Json(shell::currentInsight()->id) : Json(nullptr);
  // Each element is converted to a plain true or false, and its place in the array is the topic's
  // index.
  d["helpPressed"] = Json(std::vector<bool>(shell::helpTopicsPressed().begin(), shell::helpTopicsPressed().end()));

  if (const auto* b = retryBox::instance()) {
    Json lines = Json::array();
    for (const auto& l : retryBox::lines()) lines.push_back(l);
    d["statusBox"] = {{"type", retryBox::typeName(b->type)}, {"visible", b->group->isVisible()},
                      {"alpha", b->group->alpha()}, {"showing", b->showing}, {"opened", b->opened},
                      {"hiding", b->hiding}, {"isGrouped", b->isGrouped}, {"lines", lines}};
  } else {
    d["statusBox"] = nullptr;
  }
  if (shell::screen().banner) {
    std::vector<std::string> lines;
    // Only the named lines are collected, so other texts inside the banner don't appear; a banner
    // without such lines gives an empty array, not null.
    collectTexts(shell::screen().banner, lines);
    d["banner"] = {{"lines", lines}, {"alpha", shell::screen().banner->alpha()}};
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
  d["favourites"] = shell::favourites();
  d["currTileNewsOpened"] = tileNews::storyOpen();
  if (auto f = platform::native::shownTextField()) {
    const auto b = f->screenFrame();
    // x and y are the middle of the field's frame, not its corner: with xMin 100 and xMax 300, x
    // is 200 and width is 200.
    d["textField"] = {{"text", f->text()}, {"focused", f->focused()}, {"x", (b.xMin + b.xMax) / 2},
                      {"y", (b.yMin + b.yMax) / 2}, {"width", b.width()}, {"height", b.height()}};
  } else {
    d["textField"] = nullptr;
  }
  d["map"] = cloudView::debugState();
  Json marks = Json::array();
  // An entry may be present with the value false, so the flag is tested as well as the key: a true
  // and b false give just a.
  for (const auto& [guid, read] : shell::markRead())
    if (read) marks.push_back(guid);
  d["markRead"] = marks;
  d["activityIndicator"] = platform::native::activityIndicator();
  // Only the number of sounds played is written, not which ones.
  d["sounds"] = platform::sound::played().size();
  d["exitRequested"] = engine.exitRequested();
  d["sharePopup"] = sharePopup::debugState();
  d["webView"] = platform::webView::isOpen()
                     ? Json{{"url", platform::webView::url()}, {"open", true}}
                     : Json(nullptr);
  const auto tweet = platform::tweetComposer::lastText();
  // The inner braces make a key and value pair, so this is an object with one key. The test is for
  // a value being present, so an empty tweet still gives an object.
  d["composer"] = tweet ? Json{{"text", *tweet}} : Json(nullptr);
  return d;
}

std::string text(const platform::Engine& engine) {
  // Texts come from files and the network: a stray byte must not stop the dump.
  return dumpState(engine).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace stateDump
