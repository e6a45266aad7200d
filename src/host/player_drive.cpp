// The player's drive beside the installed game. A file the game installs is
// in one of three states on the player's drive, told apart by a record of
// what was installed last, one line a file: its hash, a blank, its name.
// Like a package manager's configuration files, a file the player never
// changed moves on with the installed game, a file the player changed is the
// player's, and a file that is gone (or empty, as the game leaves a picture
// it opened and did not find) comes back, so one lost picture cannot break
// the game for good.
#include "host/player_drive.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "host/installed_data.hpp"
#include "host/known_folders.hpp"
#include "platform/wide_text.hpp"

namespace korvalix {

namespace fs = std::filesystem;

namespace {

// The files that hold what the player did: laid out once, then the player's.
bool playersOwn(const std::string& name) { return name == "scores.1" || name == "scores.2" || name == "speed.cfg"; }

std::optional<std::string> readBytes(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error))) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// FNV-1a, 64 bits: enough to tell a changed file from the one installed.
std::string hashOf(const std::string& bytes) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3u;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// A whole file put in place at once: written beside it, then renamed over it.
bool replaceFile(const fs::path& path, const std::string& bytes) {
    fs::path temporary = path;
    temporary += ".korvalix-new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code error;
            fs::remove(temporary, error);
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) fs::remove(temporary, error);
    return !error;
}

using Record = std::map<std::string, std::string>;  // name -> hash of what was installed

Record readRecord(const fs::path& path) {
    Record record;
    const std::optional<std::string> bytes = readBytes(path);
    if (!bytes) return record;
    std::istringstream lines(*bytes);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t blank = line.find(' ');
        if (blank != std::string::npos && blank > 0 && blank + 1 < line.size())
            record[line.substr(blank + 1)] = line.substr(0, blank);
    }
    return record;
}

std::string recordText(const Record& record) {
    std::string text;
    for (const auto& [name, hash] : record) text += hash + " " + name + "\n";
    return text;
}

}  // namespace

fs::path playerDataDirectory() {
#ifdef _WIN32
    return knownFolder(KnownFolder::roamingAppData) / "Korvalix";
#else
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "korvalix";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "korvalix";
#endif
}

fs::path layOutPlayerDrive() {
    // Found first, so that missing data leaves no empty drive behind.
    const fs::path source = installedData();
    const fs::path drive = playerDataDirectory();
    const fs::path folder = drive / "KORVALIX";
    std::error_code error;
    fs::create_directories(folder, error);
    const fs::path recordPath = drive / installedRecordName;
    const Record installedBefore = readRecord(recordPath);
    Record installedNow;

    for (const auto& entry : fs::directory_iterator(source, error)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = utf8Of(entry.path().filename());
        const std::optional<std::string> installed = readBytes(entry.path());
        if (!installed) continue;
        const fs::path target = folder / name;
        const std::string installedHash = hashOf(*installed);
        installedNow[name] = installedHash;

        std::error_code missing;
        const fs::file_status status = fs::symlink_status(target, missing);
        if (!fs::exists(status)) {
            replaceFile(target, *installed);
            continue;
        }
        // What the player put there in place of a file is the player's.
        if (playersOwn(name) || !fs::is_regular_file(status)) continue;
        const std::optional<std::string> current = readBytes(target);
        if (!current || current->empty()) {
            replaceFile(target, *installed);  // a lost picture or help text comes back
            continue;
        }
        const auto before = installedBefore.find(name);
        const bool asInstalled = before != installedBefore.end() && hashOf(*current) == before->second;
        // Without a record of what was installed there is no telling whether
        // the player changed a file; it stays, as a changed one does.
        if (asInstalled && before->second != installedHash) replaceFile(target, *installed);
    }
    if (installedNow != installedBefore) replaceFile(recordPath, recordText(installedNow));

    if (!fs::exists(fs::symlink_status(drive / "korvalix.dat", error))) replaceFile(drive / "korvalix.dat", "C:\\KORVALIX\r\n");
    return drive;
}

}  // namespace korvalix
