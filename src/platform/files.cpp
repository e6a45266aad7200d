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
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <utility>

#include "files_channel.hpp"
#include "platform/failure.hpp"

namespace fs = std::filesystem;

namespace korvalix {

using namespace drive;

namespace {

const char* writeFailure(int error) {
    if (error == ENOSPC || error == EDQUOT) return diskFull;
    if (error == EIO) return deviceError;
    return accessError;
}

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

// Where a DOS path leads: the folder that holds its last part, open, and
// that part's host name (empty for the root itself), with the host names
// from the root down.
struct Files::Place {
    Descriptor folder;
    std::string name;
    bool exists = false;
    std::vector<std::string> names;
};
// The open file on this host: the descriptor of a text file read as it
// goes, or for output the folder it will be renamed into and its temporary.
struct Files::HostChannel final : Files::Channel {
    Descriptor file;             // the file read as text
    Descriptor folder;           // for output: the folder the file goes into
    std::string target, temporary;
    Descriptor temporaryFile;

    ~HostChannel() override { discardTemporary(); }

    void discardTemporary() {
        if (!temporaryFile.valid()) return;
        temporaryFile.reset();
        ::unlinkat(folder.get(), temporary.c_str(), 0);
    }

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
    root_ = ::open(drive_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

Files::~Files() {
    channel_.reset();
    if (root_ >= 0) ::close(static_cast<int>(root_));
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
    place.folder = Descriptor(root_ >= 0 ? ::dup(static_cast<int>(root_)) : -1);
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
        // at the open, as it did on the PC.
        channel->target = place.name;
        channel->temporary = place.name + temporarySuffix;
        step(channel->temporary);
        ::unlinkat(place.folder.get(), channel->temporary.c_str(), 0);  // a leftover of a run killed mid-write
        step(channel->temporary);
        channel->temporaryFile =
            Descriptor(openBeneath(place.folder.get(), channel->temporary, O_WRONLY | O_CREAT | O_EXCL, 0644));
        if (!channel->temporaryFile.valid()) throw Failure(writeFailure(errno), where);
        channel->folder = std::move(place.folder);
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

void Files::close() {
    if (!channel_) return;
    std::unique_ptr<HostChannel> channel(static_cast<HostChannel*>(channel_.release()));
    if (channel->mode != OpenMode::output) return;
    auto failed = [&](FileCall call) -> int {
        return channel->hooks && channel->hooks->fault ? channel->hooks->fault(call) : 0;
    };
    // The temporary goes when the channel does, unless it took the old file's place.
    auto fail = [&](int error) {
        throw Failure(writeFailure(error), channel->where);
    };
    // The new content goes down in full, is flushed, and only then takes the
    // old file's place.
    const uint8_t* data = channel->bytes.data();
    std::size_t left = channel->bytes.size();
    while (left > 0) {
        if (const int error = failed(FileCall::write)) fail(error);
        const ssize_t put = ::write(channel->temporaryFile.get(), data, left);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) fail(errno);
        if (put == 0) fail(ENOSPC);
        data += put;
        left -= static_cast<std::size_t>(put);
    }
    if (const int error = failed(FileCall::flush)) fail(error);
    if (::fsync(channel->temporaryFile.get()) != 0) fail(errno);
    const int closeError = failed(FileCall::close);
    const int fd = channel->temporaryFile.release();
    if (::close(fd) != 0 || closeError) {
        // Closed either way; a close that fails may have lost what was written.
        const int error = closeError ? closeError : errno;
        ::unlinkat(channel->folder.get(), channel->temporary.c_str(), 0);
        fail(error);
    }
    if (hooks_.beforeStep) hooks_.beforeStep(channel->target);
    const int renameError = failed(FileCall::rename);
    if (renameError || ::renameat(channel->folder.get(), channel->temporary.c_str(), channel->folder.get(),
                                  channel->target.c_str()) != 0) {
        const int error = renameError ? renameError : errno;
        ::unlinkat(channel->folder.get(), channel->temporary.c_str(), 0);
        fail(error);
    }
    // The new name is in place; flushing the folder only makes it last
    // through a power cut, so a folder that cannot be flushed is no failure.
    ::fsync(channel->folder.get());
}
}  // namespace korvalix
