// Drive C: and file channel 1.
//
// A DOS path is split at backslashes and each part is looked up, ignoring
// case, in the folder the previous part named. Whatever a player types into
// the install dialog or leaves in the pointer file, the result stays inside
// the drive's directory: the parts that could climb out ("..", "."), host
// separators, empty parts and other drives are refused as "Path not found",
// and so is a symbolic link anywhere on the way.
//
// The walk never goes by a host path: it starts at a descriptor of the
// drive's root opened once, opens each folder relative to the one before
// without following a link, lists a folder through its own descriptor, and
// opens, creates, renames and deletes relative to the folder that holds the
// file. So another program that swaps a folder for a link while the game is
// on its way finds the game refusing the link, never reading or writing
// through it. Only the calls of POSIX are used, and, where Linux has it,
// openat2, which refuses links and climbing out in the kernel itself.
//
// A file read as text is read as it goes, field by field, and no field or
// line grows without bound; a file read whole (a picture) is held only up to
// a bound. Only regular files are opened: a FIFO, a device or a folder in a
// file's place is refused at once, never waited on or read forever.
//
// A file written is gathered in memory and, on close, written to a temporary
// file beside it, flushed, and renamed over the old one, so a failure or a
// crash never leaves half a high-score table behind.
#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <thread>
#include <utility>

#include "files_channel.hpp"
#include "platform/failure.hpp"

namespace fs = std::filesystem;

namespace korvalix {

using namespace drive;

namespace {

// A host descriptor that closes itself.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Another descriptor of the same open file, closed on exec. The page's C
// library knows no F_DUPFD_CLOEXEC: there a plain dup, marked after.
int duplicate(int fd) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0 || errno != EINVAL) return copy;
    const int plain = ::dup(fd);
    if (plain >= 0) ::fcntl(plain, F_SETFD, FD_CLOEXEC);
    return plain;
}

// Opens `name`, one part with no separator, in the folder `folder`, never
// through a symbolic link and never anywhere but right inside that folder.
int openBeneath(int folder, const std::string& name, int flags, mode_t mode = 0) {
    flags |= O_NOFOLLOW | O_CLOEXEC;
#if defined(__linux__) && defined(SYS_openat2) && defined(RESOLVE_BENEATH)
    // Kernels before 5.6 lack openat2, and a sandbox may forbid it: then the
    // plain call with O_NOFOLLOW, which guards this one part just as well.
    static bool haveOpenat2 = true;
    if (haveOpenat2) {
        open_how how{};
        how.flags = static_cast<uint64_t>(flags);
        how.mode = (flags & O_CREAT) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        for (;;) {
            const long fd = ::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how);
            if (fd >= 0) return static_cast<int>(fd);
            if (errno == EINTR || errno == EAGAIN) continue;
            if (errno != ENOSYS && errno != EPERM && errno != E2BIG && errno != EINVAL) return -1;
            haveOpenat2 = false;
            break;
        }
    }
#endif
    for (;;) {
        const int fd = ::openat(folder, name.c_str(), flags, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

// The names in a folder, read through its own descriptor.
std::vector<std::string> listFolder(int folder) {
    std::vector<std::string> names;
    const int copy = ::dup(folder);
    if (copy < 0) return names;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    ::rewinddir(dir);  // the copy shares its offset with every earlier listing
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}
}  // namespace

// ---- Host folders, files that replace others whole, and the drive's lock ----

namespace {

constexpr std::size_t pieceSize = 65536;

// A temporary older than this is a leftover even where the host cannot say
// whether its writer still holds it (a file system without locks).
constexpr auto leftoverAge = std::chrono::hours(1);

int folderOf(intptr_t handle) { return static_cast<int>(handle); }

// A name for a temporary that no other writer on any machine sharing the
// folder picks: the process, the moment and a random part.
std::string uniqueSuffix() {
    static std::atomic<uint64_t> counter{0};
    // Drawn once a process; the counter and the moment tell its names apart.
    static const unsigned random = std::random_device{}();
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    char text[64];
    std::snprintf(text, sizeof text, "%ld-%llx-%08x", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(now) ^ (++counter << 48), random);
    return text;
}

bool flockSupported(int error) { return error != ENOLCK && error != EOPNOTSUPP && error != ENOSYS && error != EINVAL; }

}  // namespace

HostFolder::~HostFolder() {
    if (handle_ >= 0) ::close(folderOf(handle_));
}

HostFolder::HostFolder(HostFolder&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

HostFolder& HostFolder::operator=(HostFolder&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(folderOf(handle_));
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

HostFolder HostFolder::open(const fs::path& path, bool create) {
    if (create) {
        std::error_code error;
        fs::create_directories(path, error);
    }
    return HostFolder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

HostFolder HostFolder::copy() const {
    return HostFolder(valid() ? duplicate(folderOf(handle_)) : -1);
}

HostFolder HostFolder::enter(std::string_view name, bool create) const {
    if (!valid()) return {};
    const std::string part(name);
    int fd = openBeneath(folderOf(handle_), part, O_RDONLY | O_DIRECTORY);
    if (fd < 0 && errno == ENOENT && create) {
        if (::mkdirat(folderOf(handle_), part.c_str(), 0755) == 0 || errno == EEXIST)
            fd = openBeneath(folderOf(handle_), part, O_RDONLY | O_DIRECTORY);
    }
    return HostFolder(fd);
}

HostFolder::Entry HostFolder::look(std::string_view name) const {
    struct stat status {};
    if (!valid() || ::fstatat(folderOf(handle_), std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    if (S_ISLNK(status.st_mode)) return {Kind::link, 0};
    if (S_ISDIR(status.st_mode)) return {Kind::folder, 0};
    if (S_ISREG(status.st_mode)) return {Kind::file, static_cast<uint64_t>(status.st_size)};
    return {Kind::other, 0};
}

bool HostFolder::readPieces(std::string_view name, const std::function<void(std::span<const uint8_t>)>& piece) const {
    if (!valid()) return false;
    // Opened without blocking, so a FIFO put in the file's place cannot hold
    // the game; only a regular file is read.
    Descriptor file(openBeneath(folderOf(handle_), std::string(name), O_RDONLY | O_NONBLOCK));
    struct stat status {};
    if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    std::vector<uint8_t> buffer(pieceSize);
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        piece(std::span<const uint8_t>(buffer.data(), static_cast<std::size_t>(got)));
    }
}

std::vector<std::string> HostFolder::list() const { return valid() ? listFolder(folderOf(handle_)) : std::vector<std::string>{}; }

bool HostFolder::remove(std::string_view name) const {
    return valid() && ::unlinkat(folderOf(handle_), std::string(name).c_str(), 0) == 0;
}

std::string temporaryPrefix(std::string_view target) { return std::string(target) + temporarySuffix; }

ReplacingFile::ReplacingFile(const HostFolder& folder, std::string target, const FilesHooks* hooks)
    : folder_(folder.copy()), target_(std::move(target)), hooks_(hooks) {
    if (!folder_.valid()) {
        error_ = errno ? errno : EBADF;
        return;
    }
    const int dir = folderOf(folder_.native());
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary_ = temporaryPrefix(target_) + "-" + uniqueSuffix();
        if (hooks_ && hooks_->beforeStep) hooks_->beforeStep(temporary_);
        // O_EXCL: a name that exists, a planted link included, is never
        // opened; another name is tried.
        Descriptor file(openBeneath(dir, temporary_, O_RDWR | O_CREAT | O_EXCL, 0644));
        if (!file.valid()) {
            if (errno == EEXIST || errno == ELOOP) continue;
            error_ = errno;
            temporary_.clear();
            return;
        }
        // Locked while it is written: a game that finds it beside the target
        // and can take the lock knows its writer is gone.
        int locked;
        do locked = ::flock(file.get(), LOCK_EX);
        while (locked != 0 && errno == EINTR);
        // A game that cleaned up between our create and our lock took it for
        // a leftover; it is gone from the folder, so start again.
        struct stat status {};
        if (::fstat(file.get(), &status) == 0 && status.st_nlink == 0) continue;
        // The new file keeps the old one's permissions (a settings file kept private stays so).
        struct stat old {};
        if (::fstatat(dir, target_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
            ::fchmod(file.get(), old.st_mode & 07777);
        handle_ = file.release();
        return;
    }
    error_ = EEXIST;
    temporary_.clear();
}

ReplacingFile::~ReplacingFile() {
    if (handle_ >= 0) ::close(folderOf(handle_));
    if (!committed_ && !temporary_.empty() && folder_.valid())
        ::unlinkat(folderOf(folder_.native()), temporary_.c_str(), 0);
}

int ReplacingFile::fail(int error) {
    error_ = error ? error : EIO;
    return error_;
}

int ReplacingFile::write(std::span<const uint8_t> bytes) {
    const int error = writeAt(end_, bytes);
    if (!error) end_ += bytes.size();
    return error;
}

int ReplacingFile::writeAt(uint64_t offset, std::span<const uint8_t> bytes) {
    if (error_) return error_;
    while (!bytes.empty()) {
        if (hooks_ && hooks_->fault)
            if (const int error = hooks_->fault(FileCall::write)) return fail(error);
        const ssize_t put = ::pwrite(folderOf(handle_), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return fail(errno);
        if (put == 0) return fail(ENOSPC);
        bytes = bytes.subspan(static_cast<std::size_t>(put));
        offset += static_cast<uint64_t>(put);
    }
    return 0;
}

int ReplacingFile::commit() {
    if (error_) return error_;
    auto faulted = [&](FileCall call) { return hooks_ && hooks_->fault ? hooks_->fault(call) : 0; };
    const int dir = folderOf(folder_.native());
    // The new content goes down in full and is flushed before it takes the
    // old file's place.
    if (const int error = faulted(FileCall::flush)) return fail(error);
    if (::fsync(folderOf(handle_)) != 0) return fail(errno);
    // The lock stays on the temporary through the rename (a second
    // descriptor holds it); the close that can report a lost write is
    // checked before the new content takes the name.
    const int lockHolder = duplicate(folderOf(handle_));
    const int closeError = faulted(FileCall::close);
    const int closed = ::close(folderOf(std::exchange(handle_, -1)));
    handle_ = lockHolder;
    if (closed != 0 || closeError) return fail(closeError ? closeError : errno);
    if (hooks_ && hooks_->beforeStep) hooks_->beforeStep(target_);
    if (const int error = faulted(FileCall::rename)) return fail(error);
    if (::renameat(dir, temporary_.c_str(), dir, target_.c_str()) != 0) return fail(errno);
    committed_ = true;
    // The new name is in place; flushing the folder makes it last through a
    // power cut, so a folder that cannot be flushed is no failure.
    ::fsync(dir);
    if (handle_ >= 0) ::close(folderOf(std::exchange(handle_, -1)));
    return 0;
}

void removeStaleTemporaries(const HostFolder& folder, std::string_view target) {
    if (!folder.valid()) return;
    const int dir = folderOf(folder.native());
    const std::string prefix = temporaryPrefix(target);
    for (const std::string& name : folder.list()) {
        if (!name.starts_with(prefix)) continue;
        struct stat seen {};
        if (::fstatat(dir, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // A link under a temporary's name was never one of ours: the link
        // goes, never what it points to.
        if (S_ISLNK(seen.st_mode)) {
            ::unlinkat(dir, name.c_str(), 0);
            continue;
        }
        if (!S_ISREG(seen.st_mode)) continue;
        Descriptor file(openBeneath(dir, name, O_RDONLY | O_NONBLOCK));
        struct stat status {};
        if (!file.valid() || ::fstat(file.get(), &status) != 0 || status.st_ino != seen.st_ino ||
            status.st_dev != seen.st_dev)
            continue;
        bool stale;
        if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
            stale = true;  // no writer holds it
        } else if (errno == EWOULDBLOCK || errno == EINTR) {
            stale = false;  // being written now
        } else {
            // No locks here: only age tells a leftover.
            const auto modified = std::chrono::system_clock::from_time_t(status.st_mtime);
            stale = std::chrono::system_clock::now() - modified > leftoverAge;
        }
        if (stale) ::unlinkat(dir, name.c_str(), 0);
    }
}

DriveLock::DriveLock(const HostFolder& drive, std::chrono::milliseconds patience) {
    // A drive that cannot be opened has no tables to guard: the update
    // fails on its own, as it always has.
    if (!drive.valid()) {
        held_ = true;
        return;
    }
    // An open of its own, so the lock is this one's and not shared with any
    // other hold on the folder.
    handle_ = ::openat(folderOf(drive.native()), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle_ < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(folderOf(handle_), LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            // A file system without locks: there is nothing to wait for, and
            // the table update goes on as it did before there were locks.
            held_ = !flockSupported(errno);
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

DriveLock::~DriveLock() {
    if (handle_ >= 0) ::close(folderOf(handle_));  // closing lets go of the lock
}
// Where a DOS path leads: the folder that holds its last part, open, and
// that part's host name (empty for the root itself), with the host names
// from the root down.
struct Files::Place {
    Descriptor folder;
    std::string name;
    bool exists = false;
    std::vector<std::string> names;
};
// The open file on this host: the descriptor of a text file read as it goes.
struct Files::HostChannel final : Files::Channel {
    Descriptor file;

    std::size_t readHost(uint8_t* into, std::size_t size) override {
        for (;;) {
            const ssize_t got = ::read(file.get(), into, size);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw Failure(errno == EIO ? deviceError : accessError, where);
            return static_cast<std::size_t>(got);
        }
    }
};

Files::Files(fs::path driveDirectory, Clock& clock) : drive_(std::move(driveDirectory)), clock_(clock) {
    root_ = HostFolder::open(drive_);
}

Files::~Files() {
    channel_.reset();
}
// Walks the parts of a DOS path from the root or the current directory. Every
// part but the last must name an existing folder; the last may be new.
Files::Place Files::locate(std::string_view dosPath) const {
    DosPath path;
    try {
        path = parse(dosPath);
    } catch (const Failure& failure) {
        throw Failure(failure.what(), dosPathOf(dosPath));
    }
    auto step = [&](std::string_view name) {
        if (hooks_.beforeStep) hooks_.beforeStep(name);
    };
    auto enter = [&](const Descriptor& folder, const std::string& name) {
        step(name);
        Descriptor next(openBeneath(folder.get(), name, O_RDONLY | O_DIRECTORY));
        if (!next.valid()) throw Failure(Failure::pathNotFound, dosPathOf(dosPath));
        return next;
    };

    Place place;
    place.folder = Descriptor(root_.valid() ? duplicate(static_cast<int>(root_.native())) : -1);
    if (!place.folder.valid()) throw Failure(Failure::pathNotFound, dosPathOf(dosPath));
    if (!path.fromRoot) place.names = current_;
    for (const std::string& name : place.names) place.folder = enter(place.folder, name);
    for (std::size_t i = 0; i < path.parts.size(); ++i) {
        step(path.parts[i]);
        std::optional<std::string> found = findEntry(listFolder(place.folder.get()), path.parts[i]);
        if (i + 1 == path.parts.size()) {
            place.exists = found.has_value();
            place.name = found ? *found : path.parts[i];  // a new name in an existing folder
        } else {
            if (!found) throw Failure(Failure::pathNotFound, dosPathOf(dosPath));
            place.folder = enter(place.folder, *found);
        }
        place.names.push_back(found ? *found : path.parts[i]);
    }
    return place;
}

fs::path Files::resolve(std::string_view dosPath) const {
    Place place = locate(dosPath);
    if (place.exists) {
        struct stat status {};
        if (::fstatat(place.folder.get(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(status.st_mode))
            throw Failure(Failure::pathNotFound, dosPathOf(dosPath));
    }
    fs::path path = drive_;
    for (const std::string& name : place.names) path /= name;
    return path;
}
void Files::chdir(std::string_view dosPath) {
    Place place = locate(dosPath);
    if (!place.name.empty()) {
        if (hooks_.beforeStep) hooks_.beforeStep(place.name);
        Descriptor folder(openBeneath(place.folder.get(), place.name, O_RDONLY | O_DIRECTORY));
        if (!folder.valid()) throw Failure(Failure::pathNotFound, dosPathOf(dosPath));
    }
    current_ = std::move(place.names);
}
void Files::kill(std::string_view dosName) {
    Place place = locate(dosName);
    const std::string where = dosPathOf(dosName);
    struct stat status {};
    if (place.name.empty() || !place.exists ||
        ::fstatat(place.folder.get(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        throw Failure(Failure::fileNotFound, where);
    if (S_ISLNK(status.st_mode)) throw Failure(Failure::pathNotFound, where);
    if (!S_ISREG(status.st_mode)) throw Failure(accessError, where);
    if (hooks_.beforeStep) hooks_.beforeStep(place.name);
    if (::unlinkat(place.folder.get(), place.name.c_str(), 0) != 0)
        throw Failure(errno == ENOENT ? Failure::fileNotFound : accessError, where);
}

void Files::open(std::string_view dosName, OpenMode mode) {
    // One channel: a file still open here was left by a failure that unwound
    // past its close; it goes the way of an abandoned file.
    abandon();
    auto channel = std::make_unique<HostChannel>();
    channel->mode = mode;
    channel->hooks = &hooks_;
    channel->where = dosPathOf(dosName);
    const std::string& where = channel->where;
    Place place = locate(dosName);
    if (place.name.empty()) throw Failure(accessError, where);  // the root is a folder
    auto step = [&](std::string_view name) {
        if (hooks_.beforeStep) hooks_.beforeStep(name);
    };

    if (mode == OpenMode::output) {
        // Whatever stands in the file's place must be a file we may replace.
        struct stat status {};
        if (::fstatat(place.folder.get(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(status.st_mode)) throw Failure(Failure::pathNotFound, where);
            if (!S_ISREG(status.st_mode)) throw Failure(accessError, where);
        }
        // The temporary is made now, so a folder that cannot be written fails
        // at the open, as it did on the PC. What a game killed while writing
        // left beside the file goes first; another game's work stays.
        const HostFolder folder = HostFolder::adopt(place.folder.release());
        step(place.name);
        removeStaleTemporaries(folder, place.name);
        channel->output.emplace(folder, place.name, &hooks_);
        if (channel->output->error()) throw Failure(writeFailure(channel->output->error()), where);
    } else {
        if (!place.exists) {
            if (mode == OpenMode::input) throw Failure(Failure::fileNotFound, where);
            // A binary open of a missing file creates it empty, as DOS did.
            // No following a dangling link: the new file is made here or nowhere.
            step(place.name);
            Descriptor made(openBeneath(place.folder.get(), place.name, O_WRONLY | O_CREAT | O_EXCL, 0644));
            if (!made.valid()) throw Failure(errno == ELOOP ? Failure::pathNotFound : accessError, where);
        }
        // A device is not even opened (opening some does something); what is
        // opened is opened without blocking, so a FIFO swapped in after this
        // look cannot hold the game in the open, and only a regular file is taken.
        struct stat seen {};
        if (::fstatat(place.folder.get(), place.name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(seen.st_mode))
            throw Failure(S_ISLNK(seen.st_mode) ? Failure::pathNotFound : accessError, where);
        step(place.name);
        Descriptor file(openBeneath(place.folder.get(), place.name, O_RDONLY | O_NONBLOCK));
        if (!file.valid()) {
            const int error = errno;
            throw Failure(error == ELOOP || error == EXDEV ? Failure::pathNotFound
                          : error == ENOENT            ? Failure::fileNotFound
                                                       : accessError,
                          where);
        }
        struct stat status {};
        if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) throw Failure(accessError, where);
        const int flags = ::fcntl(file.get(), F_GETFL);
        if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);

        if (mode == OpenMode::input) {
            channel->file = std::move(file);
        } else {
            // A picture is decoded in place: it is held whole, within a bound.
            if (static_cast<uint64_t>(status.st_size) > largestWholeFile) throw Failure(outOfMemory, where);
            channel->bytes.resize(static_cast<std::size_t>(status.st_size));
            std::size_t have = 0;
            for (;;) {
                if (have == channel->bytes.size()) {
                    // The file may have grown since it was measured.
                    if (have >= largestWholeFile + 1) throw Failure(outOfMemory, where);
                    channel->bytes.resize(std::min(have + 65536, largestWholeFile + 1));
                }
                const ssize_t got = ::read(file.get(), channel->bytes.data() + have, channel->bytes.size() - have);
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) throw Failure(errno == EIO ? deviceError : accessError, where);
                if (got == 0) break;
                have += static_cast<std::size_t>(got);
            }
            if (have > largestWholeFile) throw Failure(outOfMemory, where);
            channel->bytes.resize(have);
        }
    }
    channel_ = std::move(channel);
}
}  // namespace korvalix
