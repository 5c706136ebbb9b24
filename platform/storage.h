#pragma once
// Files in the documents and resource folders. Every write replaces the whole file
// atomically: a crash leaves the old file or the new one, whole.
#include <cstddef>
#include <optional>
#include <string>

namespace platform::storage {

enum class Folder { Documents, Resources };
std::string folderPath(Folder f);
std::string pathFor(const std::string& name, Folder f = Folder::Documents);
inline constexpr std::size_t kMaxReadBytes = 64u << 20;
// The whole file; none when it is missing, is no regular file (a FIFO, a device, a folder)
// or holds more than maxBytes.
std::optional<std::string> read(const std::string& name, Folder f = Folder::Documents,
                                std::size_t maxBytes = kMaxReadBytes);
// Documents folder. A symbolic link in the file's place is replaced, its target left alone.
bool write(const std::string& name, const std::string& data);
bool remove(const std::string& name);
// True for anything in the name's place, a dangling link included.
bool exists(const std::string& name, Folder f = Folder::Documents);
// Moves a documents file aside under a new name (replacing any file of that name).
bool rename(const std::string& from, const std::string& to);
// Removes what writes cut short left in the documents folder: the files they write aside,
// named after their target ("NAME.EXT") and six letters or digits ("favourites.json.Ab3xYz").
// Nothing else is touched.
void removeStaleTemporaries();
// Keeps a documents file under a new name that no file has yet ("NAME.TAG", then
// "NAME.TAG.2", ...); returns that name, or "" on failure.
std::string setAside(const std::string& name, const std::string& tag = "unreadable");

}  // namespace platform::storage
