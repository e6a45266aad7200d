// The running program's own file on Windows, where the installed data is
// looked for beside it. The path may be longer than MAX_PATH.
#include <windows.h>

#include <string>

#include "host/installed_data.hpp"

namespace korvalix {

std::filesystem::path programPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

}  // namespace korvalix
