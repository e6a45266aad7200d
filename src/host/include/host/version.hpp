#pragma once
// What `korvalix --version` prints: the release, and the git description of
// the checkout it was built from where there is one.
#include <string>

namespace korvalix {

std::string versionText();

}  // namespace korvalix
