#pragma once
// Where the game's installed pictures and data files are, found from the
// program itself so that the game runs wherever it is installed.
#include <filesystem>
#include <stdexcept>

namespace korvalix {

// The installed data cannot be found; the message says where it looked.
struct MissingInstalledData : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// In order: $KORVALIX_DATA; drive/KORVALIX beside the program (a build
// tree); the installed share folder relative to the program
// (<prefix>/games/korvalix reads <prefix>/share/games/korvalix). Throws
// MissingInstalledData when the folder found holds no title picture, so that
// the game never lays out an empty drive.
std::filesystem::path installedData();

// The running program's own file (empty when the system will not say):
// /proc/self/exe on Linux, GetModuleFileNameW on Windows.
std::filesystem::path programPath();

// The same search from a given program path and $KORVALIX_DATA value (empty: unset).
std::filesystem::path installedData(const std::filesystem::path& program, const std::filesystem::path& override);

}  // namespace korvalix
