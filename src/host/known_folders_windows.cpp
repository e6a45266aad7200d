#include "host/known_folders.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace korvalix {

std::filesystem::path knownFolder(KnownFolder which) {
    const KNOWNFOLDERID& id = which == KnownFolder::pictures ? FOLDERID_Pictures : FOLDERID_RoamingAppData;
    PWSTR path = nullptr;
    std::filesystem::path folder;
    if (SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path) == S_OK && path) folder = path;
    CoTaskMemFree(path);
    return folder;
}

}  // namespace korvalix
