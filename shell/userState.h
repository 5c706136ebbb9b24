#pragma once
// userInfo.json, favourites.json and markRead.json in the documents folder.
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
// Reads the three files into the app state, each written back at once.
void readUserState();

}  // namespace shell
