/*
 * Loads the user's help marks, account name, favourites and read marks from JSON files into the
 * run's state, and saves them again. Loading passes each file through a shape check, and one wrong
 * entry rejects that whole copy in favour of the next source. The accessors and saves work on
 * runState(), which aborts when no run exists, so a run must be created first. Setters change
 * memory only; a separate save call makes the change last.
 */
#include "shell/userState.h"

#include "platform/device.h"
#include "platform/json.h"
#include "shell/runState.h"

namespace shell {

using platform::Json;
using platform::storage::Folder;

// Any failed read falls through to the resource copy; the text is neither parsed nor checked here.
std::optional<std::string> jsonFile(const std::string& name, Folder folder) {
  if (auto t = platform::storage::read(name, folder)) return t;
  return platform::storage::read(name, Folder::Resources);
}

// State files hold a few thousand favourites at most; anything far larger is not ours.
constexpr std::size_t kMaxStateBytes = 16u << 20;

std::optional<Json> loadDocumentsState(const std::string& name, bool (*valid)(const Json&)) {
  if (auto t = platform::storage::read(name, Folder::Documents, kMaxStateBytes)) {
    // The order matters: valid is called only on text that parsed.
    if (auto j = platform::parseJson(*t); j && valid(*j)) return j;
    platform::log::warn("unreadable " + name + "; using the defaults");
    platform::storage::setAside(name);
  } else if (platform::storage::exists(name, Folder::Documents)) {
    platform::log::warn("unreadable " + name + "; using the defaults");
    platform::storage::setAside(name);
  }
  return std::nullopt;
}

namespace {
// The documents copy when it parses and has the right shape; else the resource copy; else none.
std::optional<Json> loadState(const std::string& name, bool (*valid)(const Json&)) {
  // Only the documents copy is ever set aside; a bad resource copy is passed over and left in
  // place.
  if (auto j = loadDocumentsState(name, valid)) return j;
  if (auto t = platform::storage::read(name, Folder::Resources, kMaxStateBytes))
    if (auto j = platform::parseJson(*t); j && valid(*j)) return j;
  platform::log::warn("no readable copy of " + name + "; using the built-in defaults");
  return std::nullopt;
}

// Both fields are optional, so {} passes, but a single entry of pressed that is not a boolean
// fails the file.
bool isUserInfo(const Json& j) {
  if (!j.is_object()) return false;
  if (auto p = j.find("pressed"); p != j.end()) {
    if (!p->is_array()) return false;
    for (const auto& e : *p)
      if (!e.is_boolean()) return false;
  }
  if (auto t = j.find("twitterName"); t != j.end() && !t->is_string()) return false;
  return true;
}
bool isFavourites(const Json& j) {
  if (!j.is_array()) return false;
  for (const auto& e : j)
    if (!e.is_object()) return false;
  return true;
}
// An empty map may come as {} or [].
bool isMarks(const Json& j) {
  // A list with entries has no guids to serve as keys, so only an empty one is accepted.
  if (j.is_array()) return j.empty();
  if (!j.is_object()) return false;
  for (const auto& e : j)
    if (!e.is_boolean()) return false;
  return true;
}
}  // namespace

bool saveJsonData() {
  auto& a = runState();
  Json j = Json::object();
  j["pressed"] = Json::array();
  for (bool p : a.helpPressed) j["pressed"].push_back(p);
  // Without an account the key is left out, which reads back as no account.
  if (a.twitterUsername) j["twitterName"] = *a.twitterUsername;
  return platform::storage::write("userInfo.json", j.dump());
}

bool saveFaves() { return platform::storage::write("favourites.json", runState().favourites.dump()); }

bool saveMarkRead() {
  Json j = Json::object();
  for (const auto& [guid, on] : runState().markRead) j[guid] = on;
  return platform::storage::write("markRead.json", j.dump());
}

const std::optional<std::string>& twitterUsername() { return runState().twitterUsername; }
void setTwitterUsername(std::optional<std::string> name) { runState().twitterUsername = std::move(name); }

// Topics count from 1, the array from 0. at() throws for 0 and 11 alike, since 0 - 1 wraps to a
// huge index.
bool helpPressed(int topic) { return runState().helpPressed.at(std::size_t(topic - 1)); }
void setHelpPressed(int topic) { runState().helpPressed.at(std::size_t(topic - 1)) = true; }
const std::array<bool, 10>& helpTopicsPressed() { return runState().helpPressed; }

// Each part is reset before its file is read, so a missing file or field leaves the default and
// not an older value.
void readUserState() {
  auto& a = runState();
  a.helpPressed.fill(false);
  a.twitterUsername.reset();
  if (auto j = loadState("userInfo.json", isUserInfo)) {
    // A shorter list leaves the remaining topics false, and entries past the tenth are ignored.
    if (auto p = j->find("pressed"); p != j->end() && p->is_array())
      for (std::size_t i = 0; i < a.helpPressed.size() && i < p->size(); ++i)
        a.helpPressed[i] = (*p)[i].is_boolean() && (*p)[i].get<bool>();
    if (auto t = j->find("twitterName"); t != j->end() && t->is_string()) a.twitterUsername = t->get<std::string>();
  }
  // Writing back at once puts a resource copy or the defaults in the documents folder, also after
  // a bad file was moved away.
  saveJsonData();

  a.favourites = Json::array();
  if (auto j = loadState("favourites.json", isFavourites)) a.favourites = *j;
  saveFaves();

  a.markRead.clear();
  // Only true marks are kept: {"a": true, "b": false} is written back as {"a": true}, and [] as
  // {}.
  if (auto j = loadState("markRead.json", isMarks))
    if (j->is_object())
      for (auto it = j->begin(); it != j->end(); ++it)
        if (it->is_boolean() && it->get<bool>()) a.markRead[it.key()] = true;
  saveMarkRead();
}

}  // namespace shell
