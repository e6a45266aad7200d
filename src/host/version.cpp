#include "host/version.hpp"

// Written by the build (cmake/version.cmake) when the release or the checkout changes.
#include "korvalix_version.hpp"

namespace korvalix {

std::string versionText() {
    std::string text = std::string("korvalix ") + korvalixRelease;
    if (*korvalixGitDescription) text += std::string(" (git ") + korvalixGitDescription + ")";
    return text + "\n";
}

}  // namespace korvalix
