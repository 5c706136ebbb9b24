#pragma once
// Where orvena-search finds its demo corpus: beside the program in an installed tree (any
// prefix), or in the source tree when it runs from inside the build folder.
#include <string>

namespace orvena::server {

std::string demoCorpusDir();

}  // namespace orvena::server
