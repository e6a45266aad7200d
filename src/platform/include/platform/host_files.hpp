#pragma once
// The host's file system as the drive and the host's own outputs meet it: a
// folder held open, a file that takes another's place only once it is whole,
// and the lock that makes a table update one game's at a time.
//
// Names are looked up in a folder held open, one part at a time, never
// through a symbolic link; so a folder or a file swapped for a link while a
// game works leads nowhere. Several games may share one drive: a file being
// written goes to a temporary of a name no other writer uses, held locked
// while it is written, so a game tells another game's work from a leftover
// of a game that was killed, and removes only the leftover.
//
// The POSIX implementation lives in files.cpp, beside the drive's walk.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvalix {

// The calls by which a written file reaches the disk, for the hook that lets a
// test fail any one of them.
enum class FileCall { write, flush, rename, close };

struct FilesHooks {
    // Called before every step of a path walk that looks a name up (a listing,
    // the open of a folder or a file, a rename, a delete), with the step's name.
    std::function<void(std::string_view name)> beforeStep;
    // Asked before every write, flush, rename and close of a written file: an
    // errno makes that call fail with it, 0 lets it run.
    std::function<int(FileCall call)> fault;
};

// A folder of the host, held open.
class HostFolder {
public:
    HostFolder() = default;
    ~HostFolder();
    HostFolder(HostFolder&& other) noexcept;
    HostFolder& operator=(HostFolder&& other) noexcept;
    HostFolder(const HostFolder&) = delete;
    HostFolder& operator=(const HostFolder&) = delete;

    // The folder a host path names, the links on the way followed (where the
    // player keeps things is the player's choice); `create` makes the
    // missing folders. Not valid() when the path names no folder.
    static HostFolder open(const std::filesystem::path& path, bool create = false);

    bool valid() const { return handle_ >= 0; }
    // Another hold on the same folder.
    HostFolder copy() const;

    // A folder right inside this one, never through a link; `create` makes
    // it when missing. Not valid() when it is missing, a link or no folder.
    HostFolder enter(std::string_view name, bool create = false) const;

    enum class Kind { missing, file, folder, link, other };
    struct Entry {
        Kind kind = Kind::missing;
        uint64_t size = 0;  // of a file
    };
    // What stands under `name`, a link seen as a link.
    Entry look(std::string_view name) const;

    // A regular file read in pieces of at most 64 kB, never through a link,
    // never waiting on a FIFO. False when it is no regular file or a read
    // fails; `piece` may have seen part of it by then.
    bool readPieces(std::string_view name, const std::function<void(std::span<const uint8_t>)>& piece) const;

    // The names in the folder.
    std::vector<std::string> list() const;

    // Removes the file or link `name` (never what a link points to). False
    // with errno set when it cannot.
    bool remove(std::string_view name) const;

    // The host's own handle (a descriptor on POSIX) for the walk of Files,
    // and a folder made of one, which it then owns.
    intptr_t native() const { return handle_; }
    static HostFolder adopt(intptr_t handle) { return HostFolder(handle); }

private:
    explicit HostFolder(intptr_t handle) : handle_(handle) {}
    intptr_t handle_ = -1;
};

// The new content of a file, taking the old one's place only when whole:
// written to a temporary beside it ("NAME.korvalix-new-..."), flushed,
// renamed over the old file, and the folder flushed. Dropped without
// commit(), it leaves nothing behind and the old file stays as it was.
class ReplacingFile {
public:
    // error() is the errno when the temporary cannot be made (a folder that
    // cannot be written, a full disk).
    ReplacingFile(const HostFolder& folder, std::string target, const FilesHooks* hooks = nullptr);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    int error() const { return error_; }
    const std::string& temporaryName() const { return temporary_; }

    // Each returns 0 or the errno that stopped it (and keeps it in error()).
    int write(std::span<const uint8_t> bytes);                     // after what was written
    int writeAt(uint64_t offset, std::span<const uint8_t> bytes);  // over what was written
    int commit();

private:
    int fail(int error);
    HostFolder folder_;
    std::string target_, temporary_;
    intptr_t handle_ = -1;  // the temporary, locked while it is written
    uint64_t end_ = 0;      // where write() goes on
    const FilesHooks* hooks_ = nullptr;
    int error_ = 0;
    bool committed_ = false;
};

// Every temporary name a ReplacingFile of `target` may use starts so.
std::string temporaryPrefix(std::string_view target);

// Removes the temporaries beside `target` that no writer holds any more
// (left by a game killed while writing), and links planted under such names.
// A temporary another game is writing stays.
void removeStaleTemporaries(const HostFolder& folder, std::string_view target);

// One game at a time updates the tables of a drive (reads, merges and writes
// them): this lock, across processes, held while it lives.
class DriveLock {
public:
    // Waits up to `patience` for the game that holds the drive to let go.
    DriveLock(const HostFolder& drive, std::chrono::milliseconds patience);
    ~DriveLock();
    DriveLock(const DriveLock&) = delete;
    DriveLock& operator=(const DriveLock&) = delete;

    bool held() const { return held_; }

private:
    intptr_t handle_ = -1;
    bool held_ = false;
};

}  // namespace korvalix
