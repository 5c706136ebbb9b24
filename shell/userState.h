#pragma once
// userInfo.json, favourites.json and markRead.json in the documents folder.
#include <array>
#include <optional>
#include <string>

#include "platform/json.h"
#include "platform/storage.h"

namespace shell {

// The file's text from the given folder, else the resource copy of the same name.
std::optional<std::string> jsonFile(const std::string& name,
                                    platform::storage::Folder folder = platform::storage::Folder::Documents);
// A state file's documents copy when it parses and valid holds; none otherwise. An unreadable
// copy (a FIFO, a huge or deeply nested file, fields of the wrong type) is kept aside, never
// overwritten.
std::optional<platform::Json> loadDocumentsState(const std::string& name, bool (*valid)(const platform::Json&));
bool saveJsonData();
bool saveFaves();
bool saveMarkRead();
// Reads the three files into the run's state, each written back at once.
void readUserState();

// The Twitter account signed in last, kept in userInfo.json; set it, then save with saveJsonData.
const std::optional<std::string>& twitterUsername();
void setTwitterUsername(std::optional<std::string> name);
// The help topics (1 to 10) whose hint was opened, kept in userInfo.json; save with saveJsonData.
bool helpPressed(int topic);
void setHelpPressed(int topic);
const std::array<bool, 10>& helpTopicsPressed();

}  // namespace shell
