#include "host/settings_file.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <span>

#include "host/host_file.hpp"
#include "host/known_folders.hpp"
#include "net/server_address.hpp"
#include "platform/host_files.hpp"
#include "platform/last_words.hpp"
#include "platform/wide_text.hpp"

namespace korvalix {

namespace fs = std::filesystem;

namespace {

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<bool> parseBool(std::string_view text) {
    const std::string word = lowerCase(text);
    if (word == "true" || word == "yes" || word == "1") return true;
    if (word == "false" || word == "no" || word == "0") return false;
    return std::nullopt;
}

std::optional<int> parseNumber(std::string_view text, int low, int high) {
    int n = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size() || n < low || n > high) return std::nullopt;
    return n;
}

// One line of the file, split as the parser and the rewrite both see it.
struct Line {
    enum Kind { blank, comment, section, entry, other } kind = blank;
    std::string name;  // the section, or the entry's name, lower case
    std::string_view value;
};

Line splitLine(std::string_view raw) {
    std::string_view text = trim(raw);
    Line line;
    if (text.empty()) return line;
    if (text.front() == '#' || text.front() == ';') {
        line.kind = Line::comment;
    } else if (text.front() == '[' && text.back() == ']') {
        line.kind = Line::section;
        line.name = lowerCase(trim(text.substr(1, text.size() - 2)));
    } else if (std::size_t equals = text.find('='); equals != std::string_view::npos) {
        line.kind = Line::entry;
        line.name = lowerCase(trim(text.substr(0, equals)));
        line.value = trim(text.substr(equals + 1));
    } else {
        line.kind = Line::other;
    }
    return line;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    // A text ending in a line end ends in an empty line, so that joining
    // the lines again gives the same text.
    std::vector<std::string_view> lines;
    for (;;) {
        std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return lines;
        text.remove_prefix(end + 1);
    }
}

class Parser {
public:
    Parser(std::string_view fileName, const HostNames& names, std::vector<std::string>& warnings)
        : fileName_(fileName), names_(names), warnings_(warnings) {}

    void line(int number, std::string_view raw) {
        number_ = number;
        Line line = splitLine(raw);
        switch (line.kind) {
            case Line::blank:
            case Line::comment: return;
            case Line::other: warn("\"" + std::string(trim(raw)) + "\" is not a name = value line; ignored"); return;
            case Line::section:
                section_ = line.name;
                if (section_ != "window" && section_ != "sound" && section_ != "keys" && section_ != "pad" &&
                    section_ != "online")
                    warn("unknown section [" + section_ + "]; its lines are ignored");
                return;
            case Line::entry: entry(line.name, line.value); return;
        }
    }

    Settings settings;

private:
    void warn(const std::string& text) {
        warnings_.push_back(std::string(fileName_) + ":" + std::to_string(number_) + ": " + text);
    }

    // A name given twice: the last one wins.
    void noteGiven(const std::string& name) {
        auto [seen, first] = given_.try_emplace(section_ + "." + name, number_);
        if (!first) {
            warn(name + " was given on line " + std::to_string(seen->second) + " too; this line is used");
            seen->second = number_;
        }
    }

    void entry(const std::string& name, std::string_view value) {
        if (section_.empty()) return warn(name + " stands before any section; ignored");
        if (section_ == "window") return windowEntry(name, value);
        if (section_ == "sound") {
            if (name != "enabled") return warn("unknown name \"" + name + "\" in [sound]; ignored");
            noteGiven(name);
            if (auto on = parseBool(value)) settings.sound = *on;
            else warn("enabled needs true or false, not \"" + std::string(value) + "\"; the sound stays as the command line has it");
            return;
        }
        if (section_ == "keys") return bindingEntry(name, value, settings.keys, names_.key, "key");
        if (section_ == "pad") return bindingEntry(name, value, settings.pad, names_.button, "button");
        if (section_ == "online") return onlineEntry(name, value);
        // Lines of an unknown section were warned about once, with the section.
    }

    // The hall of fame: nothing is sent unless both are set.
    void onlineEntry(const std::string& name, std::string_view value) {
        if (name == "server") {
            noteGiven(name);
            if (net::parseServerAddress(std::string(value), false)) settings.online.server = std::string(value);
            else warn("server needs an http:// or https:// address, not \"" + std::string(value) + "\"; nothing is sent");
            return;
        }
        if (name == "submit") {
            noteGiven(name);
            const std::string word = lowerCase(value);
            if (word == "never") settings.online.submit = SubmitChoice::never;
            else if (word == "ask") settings.online.submit = SubmitChoice::ask;
            else if (word == "always") settings.online.submit = SubmitChoice::always;
            else warn("submit needs ask, always or never, not \"" + std::string(value) + "\"; never is used");
            return;
        }
        warn("unknown name \"" + name + "\" in [online]; ignored");
    }

    void windowEntry(const std::string& name, std::string_view value) {
        std::optional<int>* number = name == "scale" ? &settings.window.scale
                                     : name == "width" ? &settings.window.width
                                     : name == "height" ? &settings.window.height
                                     : nullptr;
        if (number) {
            noteGiven(name);
            const int high = name == "scale" ? largestScale : largestWindowSide;
            // A bad value leaves a good one given before it standing.
            if (const std::optional<int> given = parseNumber(value, 1, high)) *number = given;
            else
                warn(name + " needs a whole number from 1 to " + std::to_string(high) + ", not \"" +
                     std::string(value) + "\"; " +
                     (*number ? "the value before, " + std::to_string(**number) + ", stays" : "the default is used"));
            return;
        }
        if (name == "filter") {
            noteGiven(name);
            const std::string word = lowerCase(value);
            if (word == "whole") settings.filter = PictureFilter::whole;
            else if (word == "sharp") settings.filter = PictureFilter::sharp;
            else warn("filter needs whole or sharp, not \"" + std::string(value) + "\"; " +
                      (settings.filter ? "the value before stays" : "whole is used"));
            return;
        }
        if (name == "fullscreen") {
            noteGiven(name);
            if (const std::optional<bool> given = parseBool(value)) settings.window.fullscreen = given;
            else
                warn("fullscreen needs true or false, not \"" + std::string(value) + "\"; " +
                     (settings.window.fullscreen ? "the value before stays" : "a window is used"));
            return;
        }
        warn("unknown name \"" + name + "\" in [window]; ignored");
    }

    void bindingEntry(const std::string& name, std::string_view value, std::vector<Binding>& bindings,
                      const std::function<bool(std::string_view)>& known, const char* what) {
        const KeyAction* action = findKeyAction(name);
        if (!action) return warn("unknown action \"" + name + "\"; ignored");
        noteGiven(name);
        std::erase_if(bindings, [&](const Binding& b) { return b.action == action; });
        std::string_view rest = value;
        while (!rest.empty()) {
            std::size_t comma = rest.find(',');
            std::string_view hostName = trim(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
            if (hostName.empty()) continue;
            if (known && !known(hostName)) {
                warn(std::string("no ") + what + " is called \"" + std::string(hostName) + "\"; " + name +
                     " keeps its other " + what + "s");
                continue;
            }
            const std::string lower = lowerCase(hostName);
            auto taken = std::find_if(bindings.begin(), bindings.end(),
                                      [&](const Binding& b) { return lowerCase(b.hostName) == lower; });
            if (taken != bindings.end()) {
                warn(std::string("the ") + what + " \"" + std::string(hostName) + "\" already gives " +
                     std::string(taken->action->name) + "; it stays there");
                continue;
            }
            bindings.push_back({action, std::string(hostName)});
        }
    }

    std::string_view fileName_;
    const HostNames& names_;
    std::vector<std::string>& warnings_;
    int number_ = 0;
    std::string section_;
    std::map<std::string, int> given_;
};

}  // namespace

Settings parseSettings(std::string_view text, std::string_view fileName, const HostNames& names,
                       std::vector<std::string>& warnings) {
    Parser parser(fileName, names, warnings);
    int number = 0;
    for (std::string_view line : splitLines(text)) parser.line(++number, line);
    return std::move(parser.settings);
}

std::string withWindowSettings(std::string_view text, const WindowSettings& changed) {
    std::vector<std::pair<std::string, std::string>> values;
    if (changed.scale) values.emplace_back("scale", std::to_string(*changed.scale));
    if (changed.width) values.emplace_back("width", std::to_string(*changed.width));
    if (changed.height) values.emplace_back("height", std::to_string(*changed.height));
    if (changed.fullscreen) values.emplace_back("fullscreen", *changed.fullscreen ? "true" : "false");

    std::vector<std::string> lines;
    for (std::string_view line : splitLines(text)) lines.emplace_back(line);
    const bool crlf = !lines.empty() && !lines.front().empty() && lines.front().back() == '\r';
    std::string section;
    std::optional<std::size_t> windowEnd;  // after the last entry of the last [window] section
    std::vector<bool> written(values.size(), false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Line line = splitLine(lines[i]);
        if (line.kind == Line::section) {
            section = line.name;
            if (section == "window") windowEnd = i + 1;
            continue;
        }
        if (section != "window" || line.kind != Line::entry) continue;
        windowEnd = i + 1;
        for (std::size_t v = 0; v < values.size(); ++v) {
            if (line.name != values[v].first) continue;
            // Keep the line's own spelling and blanks up to the value.
            const std::size_t equals = lines[i].find('=');
            std::size_t start = lines[i].find_first_not_of(" \t", equals + 1);
            if (start == std::string::npos) start = lines[i].size();
            lines[i] = lines[i].substr(0, start) + values[v].second + (crlf ? "\r" : "");
            written[v] = true;
        }
    }
    std::vector<std::string> added;
    for (std::size_t v = 0; v < values.size(); ++v)
        if (!written[v]) added.push_back(values[v].first + " = " + values[v].second + (crlf ? "\r" : ""));
    if (!added.empty()) {
        if (!windowEnd) {
            // A file that ends without a line end gets one before the new section.
            if (!lines.empty() && lines.back().empty()) lines.pop_back();
            lines.push_back(std::string("[window]") + (crlf ? "\r" : ""));
            lines.insert(lines.end(), added.begin(), added.end());
            lines.emplace_back();
        } else {
            lines.insert(lines.begin() + std::ptrdiff_t(*windowEnd), added.begin(), added.end());
        }
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i + 1 < lines.size()) out += '\n';
    }
    return out;
}

fs::path settingsPath() {
#ifdef _WIN32
    // Beside the player's drive, in the roaming folder Windows carries along.
    return knownFolder(KnownFolder::roamingAppData) / "Korvalix" / "korvalix.ini";
#else
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return fs::path(xdg) / "korvalix" / "korvalix.ini";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".config" / "korvalix" / "korvalix.ini";
#endif
}

namespace {

// A settings file over this is no settings file: it is refused, not read.
constexpr std::size_t largestSettings = 1u << 20;
// A temporary of an older game ("korvalix.ini.new-PID") older than this is a
// leftover even when its process number is in use again.
constexpr auto leftoverAge = std::chrono::hours(1);

#ifndef _WIN32
// The temporaries of older games, named after their process: gone when that
// process is, or when old. A link under such a name goes (never its target).
// The Windows game never wrote them.
void removeOlderGamesTemporaries(const HostFolder& folder, const std::string& name) {
    const std::string prefix = name + ".new-";
    for (const std::string& entry : folder.list()) {
        if (!entry.starts_with(prefix)) continue;
        const std::string number = entry.substr(prefix.size());
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
        const HostFolder::Kind kind = folder.look(entry).kind;
        bool stale = kind == HostFolder::Kind::link;
        if (kind == HostFolder::Kind::file) {
            const long pid = std::strtol(number.c_str(), nullptr, 10);
            struct stat status {};
            const bool gone = pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
            const bool old = ::fstatat(static_cast<int>(folder.native()), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                             std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(status.st_mtime) >
                                 leftoverAge;
            stale = gone || old;
        }
        if (stale) folder.remove(entry);
    }
}
#endif

// The file replaced whole: through its links (a korvalix.ini kept in a
// dotfiles folder stays a link, and the file it names is replaced in its own
// folder), with a temporary no other program uses, flushed and renamed.
bool replaceFile(const fs::path& path, const std::string& contents) {
    const fs::path target = throughLinks(path);
    const HostFolder folder = HostFolder::open(target.parent_path(), true);
    if (!folder.valid()) return false;
    const std::string name = utf8Of(target.filename());
    removeStaleTemporaries(folder, name);
#ifndef _WIN32
    removeOlderGamesTemporaries(folder, name);
#endif
    ReplacingFile file(folder, name);
    file.write(std::span(reinterpret_cast<const uint8_t*>(contents.data()), contents.size()));
    return file.commit() == 0;
}

// The file's text; nothing, with a message, when it is no regular file or too large.
std::optional<std::string> readSettingsFile(const fs::path& path) {
    std::string problem;
    std::optional<std::string> text = readHostFile(path, largestSettings, problem, HostRead::regularOnly);
    if (!text)
        sayOnStderr("cannot read the settings " + escapeControlBytes(path.string()) + " (" + problem +
                    "); the defaults are used");
    return text;
}

}  // namespace

Settings loadSettings(const fs::path& path, const HostNames& names) {
    std::error_code error;
    if (!fs::exists(path, error)) {
        if (!error && !replaceFile(path, exampleSettings()))
            sayOnStderr("could not write the example settings " + escapeControlBytes(path.string()));
        return {};
    }
    const std::optional<std::string> text = readSettingsFile(path);
    if (!text) return {};
    std::vector<std::string> warnings;
    Settings settings = parseSettings(*text, path.string(), names, warnings);
    for (const std::string& warning : warnings) sayOnStderr(escapeControlBytes(warning));
    return settings;
}

bool saveWindowSettings(const fs::path& path, const WindowSettings& changed) {
    std::string text;
    std::error_code error;
    if (fs::exists(path, error)) {
        const std::optional<std::string> contents = readSettingsFile(path);
        if (!contents) return false;  // never replace a file that could not be read
        text = *contents;
    }
    return replaceFile(path, withWindowSettings(text, changed));
}

std::string exampleSettings() {
    std::string text =
    "# Korvalix: the window's settings. The command line overrides them\n"
    "# (--scale, --fullscreen or --windowed, --sound or --no-sound).\n"
    "# Every entry below is commented out and shows its default: remove the\n"
    "# '#' to change one. Names and sections may be written in any case.\n"
    "\n"
    "[window]\n"
    "# The first window: scale times 320x240 (1 to 16).\n"
    "# scale = 3\n"
    "# Or a size in pixels; width and height together win over scale. The\n"
    "# game writes these back when you resize a floating window yourself,\n"
    "# never when the window manager tiles, maximises or snaps it.\n"
    "# width = 960\n"
    "# height = 720\n"
    "# Start fullscreen (Alt+Enter switches; written back when you switch).\n"
    "# fullscreen = false\n"
    "# The picture: whole, the largest whole factor that fits with black bars\n"
    "# around it; or sharp, filling the window, smoothed only where one pixel\n"
    "# meets the next.\n"
    "# filter = whole\n"
    "\n"
    "[sound]\n"
    "# The FM sound effects (true/false, yes/no, 1/0).\n"
    "# enabled = false\n"
    "\n"
    "[keys]\n"
    "# More keys for an action: SDL key names, separated by commas. A listed\n"
    "# key gives that action and nothing else; every other key keeps its\n"
    "# meaning. Typed names are never remapped.\n"
    "{keys}"
    "\n"
    "[pad]\n"
    "# Gamepad buttons for an action, as SDL names them (a b x y back guide\n"
    "# start leftstick rightstick leftshoulder rightshoulder dpup dpdown\n"
    "# dpleft dpright misc1). They apply to both pads: pad 1 flies pilot 1,\n"
    "# pad 2 pilot 2, so pilot1.fire and pilot2.fire mean the same here.\n"
    "# pilot1.fire = a\n"
    "# pilot1.hover = b\n"
    "# pilot1.eject = y\n"
    "# game.pause = start\n"
    "# game.back = back\n"
    "\n"
    "[online]\n"
    "# A hall of fame on a korvalix-server, which replays the keys of a run to\n"
    "# find its scores. submit: never (nothing leaves this machine), ask (a line\n"
    "# on stdout says when a run can go; korvalix --submit sends it) or always\n"
    "# (sent when the program ends). The server may be http:// or https://.\n"
    "# server = http://localhost:8000\n"
    "# submit = never\n";
    // What an action does stands on a line of its own, above it: a value
    // runs to the end of its line, and "#" is itself a key's name.
    std::string keyLines;
    for (const KeyAction& action : keyActions)
        keyLines += "#   " + std::string(action.meaning) + ":\n# " + std::string(action.name) + " = " +
                    std::string(action.defaultKeys) + "\n";
    text.replace(text.find("{keys}"), 6, keyLines);
    return text;
}

}  // namespace korvalix
