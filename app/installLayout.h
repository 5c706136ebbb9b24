#pragma once
// Where the running program finds what is installed beside it. An installed tree keeps its
// parts at fixed places relative to the program (bin/ and share/orvena/), so it works under
// any prefix; a program run from inside the build folder uses the build's own folders.
#include <string>

namespace installLayout {

// The folder of the running program.
std::string programDir();

// `installed` taken relative to programDir; when that does not exist and the program lies
// inside buildDir, buildPath instead.
std::string locate(const std::string& programDir, const std::string& installed, const std::string& buildDir,
                   const std::string& buildPath);

// Pictures, sounds and default state files.
std::string resourcesDir();
// The search service's program.
std::string searchProgram();
// The stand-in social services' program.
std::string socialProgram();
// The sign-in web view's program.
std::string webViewProgram();
// The sound player module.
std::string soundModule();

}  // namespace installLayout
