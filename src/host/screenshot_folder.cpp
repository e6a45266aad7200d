#include "host/screenshot_folder.hpp"

#include "host/known_folders.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace korvalix {

namespace fs = std::filesystem;

fs::path picturesDirIn(std::string_view userDirs, const fs::path& home) {
    // Lines of the form XDG_PICTURES_DIR="$HOME/Pictures" or an absolute
    // path, in double quotes; the last one counts, as for the shell that
    // reads the file.
    fs::path found;
    std::istringstream in{std::string(userDirs)};
    for (std::string line; std::getline(in, line);) {
        const std::string_view key = "XDG_PICTURES_DIR=\"";
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        const std::size_t valueStart = start + key.size();
        const std::size_t end = line.find('"', valueStart);
        if (end == std::string::npos) continue;
        std::string value = line.substr(valueStart, end - valueStart);
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
            found = home / value.substr(value.size() > 5 ? 6 : 5);
        else if (!value.empty() && value.front() == '/')
            found = value;
    }
    return found;
}

fs::path screenshotFolder() {
#ifdef _WIN32
    return knownFolder(KnownFolder::pictures) / "Korvalix";
#else
    const char* homeVariable = std::getenv("HOME");
    const fs::path home = homeVariable && *homeVariable ? homeVariable : ".";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const fs::path userDirsFile = (config && *config ? fs::path(config) : home / ".config") / "user-dirs.dirs";
    fs::path pictures;
    if (std::ifstream file{userDirsFile}) {
        // A few lines; a file far larger is not one to read whole.
        std::string text(64 * 1024, '\0');
        file.read(text.data(), std::streamsize(text.size()));
        text.resize(std::size_t(file.gcount()));
        pictures = picturesDirIn(text, home);
    }
    if (pictures.empty()) pictures = home / "Pictures";
    return pictures / "Korvalix";
#endif
}

}  // namespace korvalix
