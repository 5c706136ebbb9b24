/*
 * Gathers the edition data, screens and ports that the shell needs and hands them over in one call
 * to shell::start. The small structs implement the shell's port interfaces by forwarding to
 * modules such as retryBox, storyPopup and cloudView, so the shell can reach up to them through
 * those interfaces. They have no fields: what is open or closed is known by the modules they call.
 * start() builds everything afresh and passes the optional overlay on beside the built-in edition.
 */
#include "app/boot.h"

#include "app/installLayout.h"
#include "controls/retryBox.h"
#include "editing/insightPopup.h"
#include "editing/userInput.h"
#include "help/aboutScreen.h"
#include "help/helpScreen.h"
#include "map/cloudView.h"
#include "menu/mainMenu.h"
#include "platform/device.h"
#include "platform/webView.h"
#include "sharing/shareActions.h"
#include "sharing/sharePopup.h"
#include "shell/controller.h"
#include "shell/userState.h"
#include "stories/favouritesList.h"
#include "stories/storyPopup.h"
#include "stories/tileNews.h"
#include "shell/run.h"

namespace boot {

const char* defaultResourcesDir() {
  // The static string owns the characters for the rest of the run, so the returned pointer stays
  // valid; the folder is looked up once, on the first call.
  static const std::string dir = installLayout::resourcesDir();
  return dir.c_str();
}

platform::Json edition() {
  // A built-in text that does not parse counts as an empty object, and keys that do not parse or
  // are not an object are skipped, so the caller gets a value either way.
  auto base = platform::parseJson(builtInEdition()).value_or(platform::Json::object());
  if (auto keys = platform::parseJson(editionKeys()); keys && keys->is_object()) edition::merge(base, *keys);
  return base;
}

namespace {
// The status box lies in controls/, above the shell that makes it at start-up.
struct StatusBox final : shell::StatusBoxPort {
  void create() override {
    auto& box = retryBox::create();
    retryBox::reset();
    shell::screen().retryLayer->insert(box.group);
  }
  void reposition(double x, double y) override { retryBox::reposition(x, y); }
  void resize() override { retryBox::resize(); }
};

// The favourites list and the story popup, made again or closed when the window turns.
struct Stories final : shell::StoriesPort {
  void rebuildFavouritesAndPopup() override { favouritesList::rebuild(); }
  void closeStoryPage() override { storyPopup::closeStoryPage(); }
  // Closes one layer per call: with a story open over the list, the first call closes the story
  // and the next one the list. False means that the list was not open and nothing was done.
  bool closeFavourites() override {
    if (!favouritesList::current()) return false;
    if (storyPopup::current()) storyPopup::close();
    else favouritesList::close();
    return true;
  }
};

struct Editing final : shell::EditingPort {
  bool closeNewInsightDialog() override { return mainMenu::newInsightOpen() && insightPopup::close(); }
  bool endTextEntry() override { return userInput::end(); }
};

// The sharing lies above the shell: its clients are made at start-up, its popup and sign-in
// pages follow the back key and the turns of the window.
struct Sharing final : shell::ModulesPort, shell::SharePort {
  void readyModules() override {
    shareActions::ready();
    storyPopup::ShareLink share;
    // The names shift here: message becomes the popup's "text", while text becomes its "title".
    share.open = [](const std::string& link, const std::string& shorturl, const std::string& message, const std::string& text) {
      return shareActions::makeSharePopup({{"link", link}, {"shortLink", shorturl}, {"text", message}, {"title", text}});
    };
    share.shown = sharePopup::shown;
    storyPopup::setShareLink(std::move(share));
    // Both names are handed over as functions, so LinkedIn's is looked up when it is asked for,
    // not at start-up.
    retryBox::setUserNames({shell::twitterUsername, [] { return shareActions::LinkedInManager().userName(); }});
  }
  bool closeSharePopup() override { return shareActions::closeSharePopup(); }
  void reopenSignInPages() override { shareActions::reopenSignInPages(); }
};

// The knowledge map as the back key and the status box's retry reach it.
struct Map final : shell::MapPort {
  void requireNewSearch(bool initial) override { cloudView::requireNewSearch(initial); }
  bool closeOpenStory() override { return cloudView::closeOpenStory(); }
  void forgetOpenStory() override { cloudView::forgetOpenStory(); }
  void forgetResults() override { cloudView::forgetResults(); }
  void leave() override { cloudView::leave(); }
  void turnUpright() override { cloudView::turnUpright(); }
};

shell::Screens screens() {
  mainMenu::Targets menu;
  menu.openFavourites = []() { favouritesList::open(); };
  menu.makeInsightPopup = [] {
    return insightPopup::create({[] {
      mainMenu::newInsightClosed();
      if (auto b = mainMenu::helpButton()) b->setAlpha(1);
      if (auto i = mainMenu::helpButtonIcon()) i->setAlpha(1);
    }});
  };
  menu.makeSharePopup = shareActions::makeSharePopup;
  return {{shell::State::mainMenu, mainMenu::screen(menu)},
          {shell::State::cloudView, cloudView::screen()},
          {shell::State::helpScreen, helpScreen::screen()},
          {shell::State::aboutScreen, aboutScreen::screen()}};
}

shell::Ports ports() {
  shell::Ports p;
  p.statusBox = std::make_shared<StatusBox>();
  p.stories = std::make_shared<Stories>();
  // One object serves both the modules and the share port, and the two pointers share its
  // ownership.
  auto sharing = std::make_shared<Sharing>();
  p.modules = sharing;
  p.share = sharing;
  p.map = std::make_shared<Map>();
  p.editing = std::make_shared<Editing>();
  return p;
}
}  // namespace

void start(const std::optional<platform::Json>& overlay) {
  platform::webView::setHelperProgram(installLayout::webViewProgram());
  shell::StartOptions o;
  o.edition = edition();
  o.editionOverlay = overlay;
  o.screens = screens();
  o.ports = ports();
  shell::start(o);
}

void stop() { shell::stop(); }

}  // namespace boot
