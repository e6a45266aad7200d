#pragma once
// The player's own drive: the default drive C: when no --drive is given,
// laid out from the installed data and kept up to date the way a package
// manager keeps configuration files.
#include <filesystem>
#include <stdexcept>

#include "platform/host_files.hpp"

namespace korvalix {

// $XDG_DATA_HOME/korvalix, or ~/.local/share/korvalix; on Windows
// %APPDATA%\Korvalix.
std::filesystem::path playerDataDirectory();

// korvalix.dat in the root and the data in KORVALIX\, laid out on the first
// run. On every run after, each picture and the help text:
//   - missing or empty: restored from the installed one;
//   - as it was installed last time: follows the installed one;
//   - changed by the player: stays as it is.
// The player's scores and speed are laid out once and never touched again.
// What was installed is recorded, with a hash of each file, in the drive's
// root (`installedRecordName`). Returns the drive. Throws MissingInstalledData
// (host/installed_data.hpp), before anything is laid out, when there is
// nothing to lay out, and PlayerDriveRefused when the drive or its game
// folder is a symbolic link (never followed) or cannot be made. A link in
// a file's place is replaced by the file. `heldRoot`, when given, holds the
// drive's folder as it was laid out, for the game to play in.
struct PlayerDriveRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};
std::filesystem::path layOutPlayerDrive(HostFolder* heldRoot = nullptr);

inline constexpr const char* installedRecordName = ".korvalix-installed";

}  // namespace korvalix
