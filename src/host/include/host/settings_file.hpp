#pragma once
// korvalix.ini, the window's settings: [window], [sound], [keys] and [pad]
// sections of `name = value` lines, names and sections in any case, `#` and
// `;` starting comments. A bad line is never fatal: it gets one warning that
// names file:line and what is used instead, and the rest still applies. Only
// the window host reads it, so headless runs never depend on it.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_actions.hpp"
#include "host/online.hpp"
#include "host/window_fit.hpp"

namespace korvalix {

struct WindowSettings {
    std::optional<int> scale;
    std::optional<int> width, height;
    std::optional<bool> fullscreen;
    bool operator==(const WindowSettings&) const = default;
};

// One host key or pad button given to an action, spelt as the file has it.
struct Binding {
    const KeyAction* action = nullptr;
    std::string hostName;
    bool operator==(const Binding&) const = default;
};

struct Settings {
    WindowSettings window;                // [window]'s values that the game writes back too
    std::optional<PictureFilter> filter;  // [window] filter
    std::optional<bool> sound;
    std::vector<Binding> keys;  // [keys]
    std::vector<Binding> pad;   // [pad]
    OnlineSettings online;      // [online]
};

// Which key and button names the host knows (SDL answers, in the window).
struct HostNames {
    std::function<bool(std::string_view)> key;
    std::function<bool(std::string_view)> button;
};

inline constexpr int largestScale = 16;
inline constexpr int largestWindowSide = 16384;

Settings parseSettings(std::string_view text, std::string_view fileName, const HostNames& names,
                       std::vector<std::string>& warnings);

// `text` with the [window] values that `changed` holds set, every other line
// kept as it stands (comments and bad lines too); a value not in the file yet
// goes at the end of its section, a missing section at the end.
std::string withWindowSettings(std::string_view text, const WindowSettings& changed);

// $XDG_CONFIG_HOME/korvalix/korvalix.ini, or ~/.config/korvalix/korvalix.ini;
// on Windows %APPDATA%\Korvalix\korvalix.ini.
std::filesystem::path settingsPath();

// Reads the file, printing its warnings on stderr; writes the commented
// example first when there is no file.
Settings loadSettings(const std::filesystem::path& path, const HostNames& names);

// Sets the changed window values in the file, replacing it atomically.
bool saveWindowSettings(const std::filesystem::path& path, const WindowSettings& changed);

// Every entry, commented out, with what it does: the file a first run writes.
std::string exampleSettings();

}  // namespace korvalix
