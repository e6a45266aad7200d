#pragma once
// The player's folders as Windows names them (SHGetKnownFolderPath): the
// roaming application data, where the drive and the settings live, and the
// Pictures folder, where screenshots go. Empty when Windows will not say.
// Elsewhere the XDG folders stand in their place (player_drive,
// settings_file).
#include <filesystem>

namespace korvalix {

#ifdef _WIN32
enum class KnownFolder { roamingAppData, pictures };
std::filesystem::path knownFolder(KnownFolder which);
#endif

}  // namespace korvalix
