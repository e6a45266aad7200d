#pragma once
// UTF-8 inside the game, UTF-16 at every Windows call: the two conversions,
// and host paths built from and printed as UTF-8 on every platform.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvalix {

// A host path from UTF-8 text (a command-line argument, a name in a folder).
inline std::filesystem::path hostPath(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A host path as UTF-8 text, for messages and for the game's own names.
inline std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A C stream on a host path: _wfopen on Windows, where the narrow fopen
// would read the name in the ANSI code page. `mode` is "rb", "wb" and the like.
#ifdef _WIN32
std::FILE* openHostFile(const std::filesystem::path& path, const char* mode);
#else
inline std::FILE* openHostFile(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}
inline std::optional<std::string> environmentText(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}
#endif

// An environment variable's value as UTF-8 (_wgetenv on Windows); nothing
// when it is unset.
std::optional<std::string> environmentText(const char* name);

#ifdef _WIN32
// Nothing when the text is no UTF-8 (or no UTF-16): a name that cannot be
// said in the other form is no name.
std::optional<std::wstring> wideOf(std::string_view utf8);
std::optional<std::string> utf8Of(std::wstring_view wide);
#endif

}  // namespace korvalix
