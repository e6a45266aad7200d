#pragma once
// Where F12 puts its screenshots: Korvalix/ in the player's pictures folder,
// where a player looks for them.
#include <filesystem>
#include <string_view>

namespace korvalix {

// The pictures folder as `xdg-user-dir PICTURES` gives it: XDG_PICTURES_DIR
// of $XDG_CONFIG_HOME/user-dirs.dirs (~/.config by default), else ~/Pictures;
// then Korvalix/ inside it. On Windows: Korvalix\ in the known Pictures folder.
std::filesystem::path screenshotFolder();

// The XDG_PICTURES_DIR line of a user-dirs.dirs file, $HOME expanded;
// empty when it has none that can be used.
std::filesystem::path picturesDirIn(std::string_view userDirs, const std::filesystem::path& home);

}  // namespace korvalix
