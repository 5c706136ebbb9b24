#pragma once
// Device facts and services: platform, sound, analytics, random numbers, the debug log.
#include <string>
#include <vector>

namespace platform::device {

enum class Platform { Desktop, Android, IOS };
Platform platform();
std::string platformName();  // "desktop", "android", "ios"
double androidDisplayWidthInches();

}  // namespace platform::device

namespace platform::sound {
int load(const std::string& file);  // resource file; 0 when missing
void play(int sound);
std::vector<std::string> played();  // every sound played so far, by file
// The desktop window plays its sounds through a module of its own (path), loaded by prepare() or
// else by the first sound played; without one it plays none.
void setPlayerModule(const std::string& path);
void prepare();
}  // namespace platform::sound

namespace platform::analytics {
void init(const std::string& key);
void logEvent(const std::string& event);
const std::vector<std::string>& events();
}  // namespace platform::analytics

namespace platform::random {
double uniform();              // [0, 1)
int integer(int lo, int hi);   // lo..hi inclusive
}  // namespace platform::random

namespace platform::log {
void debug(const std::string& line);
void warn(const std::string& line);
}  // namespace platform::log
