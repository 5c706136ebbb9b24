#pragma once
// What the shell and the controls call on modules that lie above them. The composition root
// passes the real ones in; until then each does nothing, so a module may be absent.
#include <memory>
#include <string>

namespace shell {

// Made ready at start-up before the layers exist (story tile, control kit, gestures ...).
struct ModulesPort {
  virtual ~ModulesPort() = default;
  virtual void readyModules() {}
};

// The status box: made at start-up, moved and made again when the window turns.
struct StatusBoxPort {
  virtual ~StatusBoxPort() = default;
  virtual void create() {}  // make it, hide it, put it in retryLayer
  virtual void reposition(double x, double y) {}
  virtual void resize() {}
};

// The knowledge map, as the back key, the other screens, a turn and the status box's retry drive it.
struct MapPort {
  virtual ~MapPort() = default;
  virtual void requireNewSearch(bool initial) {}
  // The back key on the map: closes the open story; false when none is open.
  virtual bool closeOpenStory() { return false; }
  // The open story is not opened again when the results are drawn next (the app was suspended,
  // the menu shows).
  virtual void forgetOpenStory() {}
  // The stored answer goes: the next visit searches again.
  virtual void forgetResults() {}
  // The map is left by a back control: its stored answer goes and the configure panel counts
  // as closed.
  virtual void leave() {}
  // The tile layer and its tiles lose their twist (before each change of screen).
  virtual void turnUpright() {}
};

// The stories: their views are rebuilt, or closed, when the window turns.
struct StoriesPort {
  virtual ~StoriesPort() = default;
  virtual void rebuildFavouritesAndPopup() {}
  virtual void closeStoryPage() {}  // the open story's web view or scroll view
  // The back key on the menu: closes the story popup over the favourites list, or the list;
  // false when neither is open.
  virtual bool closeFavourites() { return false; }
};

// The sharing: the share popup and the services' sign-in pages.
// The new-Insight dialog lies above the shell: the back key closes it through here.
struct EditingPort {
  virtual ~EditingPort() = default;
  virtual bool closeNewInsightDialog() { return false; }  // false when none is open
  virtual bool endTextEntry() { return false; }           // the open text entry; false when none is open
};

struct SharePort {
  virtual ~SharePort() = default;
  virtual bool closeSharePopup() { return false; }  // as its close button does; false when none is open
  virtual void reopenSignInPages() {}
};

struct Ports {
  std::shared_ptr<ModulesPort> modules = std::make_shared<ModulesPort>();
  std::shared_ptr<StatusBoxPort> statusBox = std::make_shared<StatusBoxPort>();
  std::shared_ptr<MapPort> map = std::make_shared<MapPort>();
  std::shared_ptr<StoriesPort> stories = std::make_shared<StoriesPort>();
  std::shared_ptr<SharePort> share = std::make_shared<SharePort>();
  std::shared_ptr<EditingPort> editing = std::make_shared<EditingPort>();
};

}  // namespace shell
