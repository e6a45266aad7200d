// The player's drive beside the installed game. A file the game installs is
// in one of three states on the player's drive, told apart by a record of
// what was installed last, one line a file: its hash, a blank, its name.
// Like a package manager's configuration files, a file the player never
// changed moves on with the installed game, a file the player changed is the
// player's, and a file that is gone (or empty, as the game leaves a picture
// it opened and did not find) comes back, so one lost picture cannot break
// the game for good.
//
// The drive is laid out as the game walks it: from the drive's folder held
// open, one name at a time, never through a link. A link where a folder
// should be is refused; a link where a file should be is replaced by the
// file (the link goes, never what it points to). Every file is put in place
// whole, through a temporary no other game uses, under the drive's lock, so
// games starting together lay it out once.
#include "host/player_drive.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "host/installed_data.hpp"
#include "host/known_folders.hpp"
#include "platform/wide_text.hpp"
#include "platform/host_files.hpp"
#include "platform/last_words.hpp"

namespace korvalix {

namespace fs = std::filesystem;

namespace {

const char* const gameFolder = "KORVALIX";

// The files that hold what the player did: laid out once, then the player's.
bool playersOwn(const std::string& name) { return name == "scores.1" || name == "scores.2" || name == "speed.cfg"; }

// How long a start waits for another game that is laying out the same drive.
constexpr auto setUpPatience = std::chrono::seconds(10);
// The record of what was installed is a line a file; more than this is no record.
constexpr uint64_t largestRecord = 1u << 20;
// An installed file is held whole while it is laid out.
constexpr uint64_t largestInstalledFile = 64u << 20;

// FNV-1a, 64 bits: enough to tell a changed file from the one installed.
class Hash {
public:
    void add(std::span<const uint8_t> bytes) {
        for (const uint8_t c : bytes) {
            hash_ ^= c;
            hash_ *= 0x100000001b3u;
        }
    }
    std::string text() const {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
        return text;
    }

private:
    uint64_t hash_ = 0xcbf29ce484222325u;
};

std::optional<std::string> readWhole(const HostFolder& folder, const std::string& name, uint64_t largest) {
    const HostFolder::Entry entry = folder.look(name);
    if (entry.kind != HostFolder::Kind::file || entry.size > largest) return std::nullopt;
    std::string bytes;
    const bool read = folder.readPieces(name, [&](std::span<const uint8_t> piece) {
        if (bytes.size() + piece.size() <= largest) bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    });
    if (!read) return std::nullopt;
    return bytes;
}

// The hash of a file on the drive, read in pieces; nothing when it cannot be
// read. A file far larger than what is installed is not what was installed,
// and is not read at all.
std::optional<std::string> hashOnDrive(const HostFolder& folder, const std::string& name, uint64_t installedSize) {
    const HostFolder::Entry entry = folder.look(name);
    if (entry.kind != HostFolder::Kind::file) return std::nullopt;
    if (entry.size > 2 * installedSize + 65536) return "changed";
    Hash hash;
    if (!folder.readPieces(name, [&](std::span<const uint8_t> piece) { hash.add(piece); })) return std::nullopt;
    return hash.text();
}

std::string hashOf(const std::string& bytes) {
    Hash hash;
    hash.add(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    return hash.text();
}

// A whole file put in place at once: a temporary of its own, flushed, renamed.
bool replaceFile(const HostFolder& folder, const std::string& name, const std::string& bytes) {
    removeStaleTemporaries(folder, name);
    ReplacingFile file(folder, name);
    file.write(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    return file.commit() == 0;
}

using Record = std::map<std::string, std::string>;  // name -> hash of what was installed

Record readRecord(const HostFolder& root) {
    Record record;
    const std::optional<std::string> bytes = readWhole(root, installedRecordName, largestRecord);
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

// A link in a file's place was never the game's: it goes, and the file takes its place.
bool linkInPlace(const HostFolder& folder, const std::string& shown, const std::string& name) {
    if (folder.look(name).kind != HostFolder::Kind::link) return false;
    sayOnStderr(escapeControlBytes(shown) + " is a symbolic link; the installed file takes its place");
    return true;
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

fs::path layOutPlayerDrive(HostFolder* heldRoot) {
    // Found first, so that missing data leaves no empty drive behind.
    const fs::path sourcePath = installedData();
    const fs::path drive = playerDataDirectory();
    auto refuse = [&](const fs::path& where, const char* why) {
        throw PlayerDriveRefused("the player's drive cannot be laid out: " + escapeControlBytes(where.string()) + " " +
                                 why);
    };
    // The folders above the drive are the player's to place where they like;
    // the drive itself and its game folder are the game's, real folders.
    const HostFolder above = HostFolder::open(drive.parent_path(), true);
    if (!above.valid()) refuse(drive.parent_path(), "is no folder that can be made");
    const std::string driveName = drive.filename().string();
    if (above.look(driveName).kind == HostFolder::Kind::link) refuse(drive, "is a symbolic link, not a folder");
    HostFolder root = above.enter(driveName, true);
    if (!root.valid()) refuse(drive, "is no folder that can be made");
    const DriveLock lock(root, setUpPatience);
    if (root.look(gameFolder).kind == HostFolder::Kind::link) refuse(drive / gameFolder, "is a symbolic link, not a folder");
    const HostFolder folder = root.enter(gameFolder, true);
    if (!folder.valid()) refuse(drive / gameFolder, "is no folder that can be made");

    const HostFolder source = HostFolder::open(sourcePath);
    const Record installedBefore = readRecord(root);
    Record installedNow;
    for (const std::string& name : source.list()) {
        const std::optional<std::string> installed = readWhole(source, name, largestInstalledFile);
        if (!installed) continue;
        const std::string installedHash = hashOf(*installed);
        installedNow[name] = installedHash;
        const std::string shown = (drive / gameFolder / name).string();

        const HostFolder::Entry entry = folder.look(name);
        if (entry.kind == HostFolder::Kind::missing || linkInPlace(folder, shown, name)) {
            replaceFile(folder, name, *installed);
            continue;
        }
        // What the player put there in place of a file is the player's.
        if (playersOwn(name) || entry.kind != HostFolder::Kind::file) continue;
        const std::optional<std::string> current = entry.size == 0 ? std::nullopt
                                                                    : hashOnDrive(folder, name, installed->size());
        if (!current) {
            replaceFile(folder, name, *installed);  // a lost picture or help text comes back
            continue;
        }
        const auto before = installedBefore.find(name);
        const bool asInstalled = before != installedBefore.end() && *current == before->second;
        // Without a record of what was installed there is no telling whether
        // the player changed a file; it stays, as a changed one does.
        if (asInstalled && before->second != installedHash) replaceFile(folder, name, *installed);
    }
    if (installedNow != installedBefore || root.look(installedRecordName).kind == HostFolder::Kind::link)
        replaceFile(root, installedRecordName, recordText(installedNow));

    const fs::path pointer = drive / "korvalix.dat";
    if (root.look("korvalix.dat").kind == HostFolder::Kind::missing || linkInPlace(root, pointer.string(), "korvalix.dat"))
        replaceFile(root, "korvalix.dat", "C:\\KORVALIX\r\n");
    if (heldRoot) *heldRoot = std::move(root);
    return drive;
}

}  // namespace korvalix
