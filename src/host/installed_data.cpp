#include "host/installed_data.hpp"

#include <optional>
#include <string>
#include <system_error>

#include "platform/wide_text.hpp"

namespace korvalix {

namespace fs = std::filesystem;

#ifndef _WIN32
fs::path programPath() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : program;
}
#endif

namespace {

// Every drive starts with the title picture: a folder without it is no installation.
constexpr const char* titlePicture = "alku.gif";

}  // namespace

fs::path installedData(const fs::path& program, const fs::path& override) {
    fs::path folder;
    if (!override.empty()) {
        folder = override;
    } else {
        const fs::path programFolder = program.parent_path();
        std::error_code error;
        if (fs::is_directory(programFolder / "drive" / "KORVALIX", error))
            folder = programFolder / "drive" / "KORVALIX";
        else
            folder = (programFolder / KORVALIX_DATA_FROM_PROGRAM).lexically_normal();
    }
    std::error_code error;
    if (!fs::is_regular_file(folder / titlePicture, error))
        throw MissingInstalledData("the game's data is missing: " + utf8Of(folder) + " holds no " + titlePicture +
                                   (override.empty() ? " (reinstall the game, or set KORVALIX_DATA to its data folder)"
                                                     : " (KORVALIX_DATA names that folder)"));
    return folder;
}

fs::path installedData() {
    const std::optional<std::string> override = environmentText("KORVALIX_DATA");
    return installedData(programPath(), override ? hostPath(*override) : fs::path());
}

}  // namespace korvalix
