// Drive C: and file channel 1 on Windows.
//
// The same drive as on POSIX (files.cpp), walked with the wide-character
// Win32 calls. Each folder on the way is opened from the drive's root, one
// part at a time, as itself (FILE_FLAG_OPEN_REPARSE_POINT): a symbolic link,
// a junction or a mount point anywhere on the way is refused as "Path not
// found", never followed. Every folder of the walk stays open until the file
// is done with, shared for reading and writing but not for deletion, so no
// other program can rename it away or swap it for a junction meanwhile: the
// folders the game looked at are the folders it uses.
//
// Windows has names of its own that no file may take: the devices (CON,
// NUL, COM1 and the rest, with any extension) and alternate data streams
// ("name:stream"). The first are refused as a device in a file's place is,
// the second never get past the DOS path's parts. Only regular files on a
// disk are opened, always in binary: text mode would turn the game's CR LF
// into LF and stop at the first Ctrl-Z.
//
// A file read is shared for reading, writing and deletion, so that the game
// reading one file never stands in the way of a file being replaced. A file
// written goes to a temporary beside it, is flushed (FlushFileBuffers) and
// takes the old file's place in one MoveFileExW with REPLACE_EXISTING and
// WRITE_THROUGH; a failure on the way leaves the old file whole.
#include "platform/files.hpp"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <optional>
#include <utility>

#include "files_channel.hpp"
#include "platform/failure.hpp"
#include "platform/wide_text.hpp"

namespace fs = std::filesystem;

namespace korvalix {

using namespace drive;

namespace {

// A Win32 handle that closes itself.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    ~Handle() { reset(); }
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    void reset() {
        if (valid()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A failure of the hooks, given as an errno, or of Windows, as its own code.
const char* writeFailure(int error) {
    if (error == ENOSPC) return diskFull;
    if (error == EIO) return deviceError;
    return accessError;
}

const char* windowsWriteFailure(DWORD error) {
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return diskFull;
    if (error == ERROR_CRC || error == ERROR_IO_DEVICE || error == ERROR_GEN_FAILURE ||
        error == ERROR_NOT_READY || error == ERROR_SECTOR_NOT_FOUND)
        return deviceError;
    return accessError;
}

bool isMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// CON, PRN, AUX, NUL, COM0..9, LPT0..9 (and the superscript digits Windows
// also takes), with or without an extension or trailing blanks: wherever
// such a name stands, Windows opens the device, not a file.
bool isDeviceName(std::string_view name) {
    const std::size_t dot = name.find('.');
    std::string stem(name.substr(0, dot));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$")
        return true;
    if ((stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0)) {
        const std::string_view digit = std::string_view(stem).substr(3);
        return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xc2\xb9" ||
               digit == "\xc2\xb2" || digit == "\xc2\xb3";
    }
    return false;
}

// Windows drops a name's trailing dots and blanks, so "SCORES.1." would be
// another spelling of SCORES.1 that no listing shows; such a name is no name.
bool isAlias(std::string_view name) { return !name.empty() && (name.back() == '.' || name.back() == ' '); }

std::wstring joined(const std::wstring& folder, const std::wstring& name) {
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    return path + name;
}

// What an open handle is: a folder, a reparse point, a regular file on a disk.
struct Kind {
    bool ok = false;
    bool folder = false;
    bool reparsePoint = false;
    bool diskFile = false;
    uint64_t size = 0;
};

Kind kindOf(HANDLE handle) {
    Kind kind;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return kind;
    kind.ok = true;
    kind.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    kind.reparsePoint = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    kind.diskFile = GetFileType(handle) == FILE_TYPE_DISK && !(info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE);
    kind.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return kind;
}

// Opens what stands at `path` as itself, never through a link: a folder to
// walk on (shared for reading and writing, not deletion, so it stays where
// it is), or a file to look at.
Handle openAsItself(const std::wstring& path, DWORD access, DWORD share) {
    return Handle(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

constexpr DWORD pinningShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD everyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A folder opened and held for the walk; nothing when it is no folder or a
// reparse point.
Handle openFolder(const std::wstring& path) {
    Handle folder = openAsItself(path, FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | SYNCHRONIZE, pinningShare);
    if (!folder.valid()) return folder;
    const Kind kind = kindOf(folder.get());
    if (!kind.ok || !kind.folder || kind.reparsePoint) folder.reset();
    return folder;
}

// The names in a folder, in UTF-8; a name that has no UTF-8 form cannot be
// asked for and is left out.
std::vector<std::string> listFolder(const std::wstring& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(joined(folder, L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (std::optional<std::string> utf8 = utf8Of(name)) names.push_back(std::move(*utf8));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

}  // namespace

// Where a DOS path leads: the folder that holds its last part, with every
// folder from the root down held open, and that part's host name (empty for
// the root itself), with the host names from the root down.
struct Files::Place {
    std::vector<Handle> held;  // the root and each folder below it, held while the place is used
    std::wstring folder;       // the host path of the folder that holds the last part
    std::string name;
    std::wstring wideName;
    bool exists = false;
    std::vector<std::string> names;

    std::wstring path() const { return joined(folder, wideName); }
};

// The open file on Windows: the handle of a text file read as it goes, or
// for output the folder it goes into and its temporary.
struct Files::HostChannel final : Files::Channel {
    Handle file;
    std::vector<Handle> held;  // the folders of the walk, held while the file is open
    std::wstring target, temporary;
    Handle temporaryFile;

    ~HostChannel() override { discardTemporary(); }

    void discardTemporary() {
        if (!temporaryFile.valid()) return;
        temporaryFile.reset();
        DeleteFileW(temporary.c_str());
    }

    std::size_t readHost(uint8_t* into, std::size_t size) override {
        DWORD got = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!ReadFile(file.get(), into, ask, &got, nullptr))
            throw Failure(windowsWriteFailure(GetLastError()) == deviceError ? deviceError : accessError, where);
        return got;
    }
};

Files::Files(fs::path driveDirectory, Clock& clock) : drive_(std::move(driveDirectory)), clock_(clock) {
    // The drive itself may be reached through a link, as on POSIX; only what
    // lies inside it is walked as itself.
    HANDLE root = CreateFileW(drive_.c_str(), FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | SYNCHRONIZE, pinningShare,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (root != INVALID_HANDLE_VALUE) {
        const Kind kind = kindOf(root);
        if (kind.ok && kind.folder)
            root_ = reinterpret_cast<std::intptr_t>(root);
        else
            CloseHandle(root);
    }
}

Files::~Files() {
    channel_.reset();
    if (root_ != -1) CloseHandle(reinterpret_cast<HANDLE>(root_));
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
    auto notFound = [&]() { return Failure(Failure::pathNotFound, dosPathOf(dosPath)); };
    auto step = [&](std::string_view name) {
        if (hooks_.beforeStep) hooks_.beforeStep(name);
    };

    Place place;
    if (root_ == -1) throw notFound();
    place.folder = drive_.native();
    // Held again for this walk, so the root cannot go while the walk is on it.
    place.held.push_back(openFolder(place.folder));
    if (!place.held.back().valid()) throw notFound();
    auto enter = [&](const std::string& name) {
        step(name);
        const std::optional<std::wstring> wide = wideOf(name);
        if (!wide || isDeviceName(name) || isAlias(name)) throw notFound();
        const std::wstring next = joined(place.folder, *wide);
        Handle folder = openFolder(next);
        if (!folder.valid()) throw notFound();
        place.held.push_back(std::move(folder));
        place.folder = next;
    };
    if (!path.fromRoot) place.names = current_;
    for (const std::string& name : place.names) enter(name);
    for (std::size_t i = 0; i < path.parts.size(); ++i) {
        step(path.parts[i]);
        std::optional<std::string> found = findEntry(listFolder(place.folder), path.parts[i]);
        if (i + 1 == path.parts.size()) {
            place.exists = found.has_value();
            place.name = found ? *found : path.parts[i];  // a new name in an existing folder
            const std::optional<std::wstring> wide = wideOf(place.name);
            if (!wide || isAlias(place.name)) throw notFound();
            place.wideName = *wide;
        } else {
            if (!found) throw notFound();
            enter(*found);
        }
        place.names.push_back(found ? *found : path.parts[i]);
    }
    return place;
}

fs::path Files::resolve(std::string_view dosPath) const {
    Place place = locate(dosPath);
    if (place.exists && !place.name.empty()) {
        Handle what = openAsItself(place.path(), FILE_READ_ATTRIBUTES, everyShare);
        if (what.valid() && kindOf(what.get()).reparsePoint) throw Failure(Failure::pathNotFound, dosPathOf(dosPath));
    }
    fs::path path = drive_;
    for (const std::string& name : place.names) path /= hostPath(name);
    return path;
}

void Files::chdir(std::string_view dosPath) {
    Place place = locate(dosPath);
    if (!place.name.empty()) {
        if (hooks_.beforeStep) hooks_.beforeStep(place.name);
        if (isDeviceName(place.name) || !openFolder(place.path()).valid())
            throw Failure(Failure::pathNotFound, dosPathOf(dosPath));
    }
    current_ = std::move(place.names);
}

void Files::kill(std::string_view dosName) {
    Place place = locate(dosName);
    const std::string where = dosPathOf(dosName);
    if (place.name.empty() || !place.exists) throw Failure(Failure::fileNotFound, where);
    if (isDeviceName(place.name)) throw Failure(accessError, where);
    if (hooks_.beforeStep) hooks_.beforeStep(place.name);
    // Looked at and deleted through one handle: what is deleted is what was looked at.
    Handle what = openAsItself(place.path(), DELETE | FILE_READ_ATTRIBUTES, everyShare);
    if (!what.valid()) {
        const DWORD error = GetLastError();
        throw Failure(isMissing(error) ? Failure::fileNotFound : accessError, where);
    }
    const Kind kind = kindOf(what.get());
    if (kind.reparsePoint) throw Failure(Failure::pathNotFound, where);
    if (!kind.ok || kind.folder || !kind.diskFile) throw Failure(accessError, where);
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(what.get(), FileDispositionInfo, &dispose, sizeof dispose))
        throw Failure(accessError, where);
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
    // A device is never opened: opening some does something.
    if (isDeviceName(place.name)) throw Failure(accessError, where);
    auto step = [&](std::string_view name) {
        if (hooks_.beforeStep) hooks_.beforeStep(name);
    };
    const std::wstring path = place.path();

    if (mode == OpenMode::output) {
        // Whatever stands in the file's place must be a file we may replace.
        if (place.exists) {
            Handle what = openAsItself(path, FILE_READ_ATTRIBUTES, everyShare);
            if (what.valid()) {
                const Kind kind = kindOf(what.get());
                if (kind.reparsePoint) throw Failure(Failure::pathNotFound, where);
                if (!kind.ok || kind.folder || !kind.diskFile) throw Failure(accessError, where);
            }
        }
        // The temporary is made now, so a folder that cannot be written fails
        // at the open, as it did on the PC.
        channel->target = path;
        channel->temporary = path + L".korvalix-new";
        const std::string temporaryName = place.name + temporarySuffix;
        step(temporaryName);
        DeleteFileW(channel->temporary.c_str());  // a leftover of a run killed mid-write
        step(temporaryName);
        channel->temporaryFile = Handle(CreateFileW(channel->temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!channel->temporaryFile.valid()) throw Failure(windowsWriteFailure(GetLastError()), where);
        channel->held = std::move(place.held);
    } else {
        if (!place.exists) {
            if (mode == OpenMode::input) throw Failure(Failure::fileNotFound, where);
            // A binary open of a missing file creates it empty, as DOS did,
            // here or nowhere.
            step(place.name);
            Handle made(CreateFileW(path.c_str(), GENERIC_WRITE, everyShare, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            if (!made.valid()) throw Failure(accessError, where);
        }
        step(place.name);
        // Shared for every use: reading one file never stands in the way of
        // another program, or the game itself, replacing it.
        Handle file(CreateFileW(path.c_str(), GENERIC_READ, everyShare, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!file.valid()) {
            const DWORD error = GetLastError();
            // A folder in a file's place cannot be opened as a file at all.
            throw Failure(isMissing(error) ? Failure::fileNotFound : accessError, where);
        }
        const Kind kind = kindOf(file.get());
        if (kind.reparsePoint) throw Failure(Failure::pathNotFound, where);
        if (!kind.ok || kind.folder || !kind.diskFile) throw Failure(accessError, where);

        if (mode == OpenMode::input) {
            channel->file = std::move(file);
            channel->held = std::move(place.held);
        } else {
            // A picture is decoded in place: it is held whole, within a bound.
            if (kind.size > largestWholeFile) throw Failure(outOfMemory, where);
            channel->bytes.resize(static_cast<std::size_t>(kind.size));
            std::size_t have = 0;
            for (;;) {
                if (have == channel->bytes.size()) {
                    // The file may have grown since it was measured.
                    if (have >= largestWholeFile + 1) throw Failure(outOfMemory, where);
                    channel->bytes.resize(std::min(have + 65536, largestWholeFile + 1));
                }
                DWORD got = 0;
                if (!ReadFile(file.get(), channel->bytes.data() + have,
                              static_cast<DWORD>(channel->bytes.size() - have), &got, nullptr))
                    throw Failure(windowsWriteFailure(GetLastError()) == deviceError ? deviceError : accessError, where);
                if (got == 0) break;
                have += got;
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
    auto fail = [&](const char* message) { throw Failure(message, channel->where); };
    // The new content goes down in full, is flushed, and only then takes the
    // old file's place.
    const uint8_t* data = channel->bytes.data();
    std::size_t left = channel->bytes.size();
    while (left > 0) {
        if (const int error = failed(FileCall::write)) fail(writeFailure(error));
        DWORD put = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
        if (!WriteFile(channel->temporaryFile.get(), data, ask, &put, nullptr))
            fail(windowsWriteFailure(GetLastError()));
        if (put == 0) fail(diskFull);
        data += put;
        left -= put;
    }
    if (const int error = failed(FileCall::flush)) fail(writeFailure(error));
    if (!FlushFileBuffers(channel->temporaryFile.get())) fail(windowsWriteFailure(GetLastError()));
    const int closeError = failed(FileCall::close);
    const BOOL closed = CloseHandle(channel->temporaryFile.release());
    if (!closed || closeError) {
        // Closed either way; a close that fails may have lost what was written.
        const char* message = closeError ? writeFailure(closeError) : windowsWriteFailure(GetLastError());
        DeleteFileW(channel->temporary.c_str());
        fail(message);
    }
    if (hooks_.beforeStep) hooks_.beforeStep(utf8Of(fs::path(channel->target).filename()));
    const int renameError = failed(FileCall::rename);
    if (renameError || !MoveFileExW(channel->temporary.c_str(), channel->target.c_str(),
                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const char* message = renameError ? writeFailure(renameError) : windowsWriteFailure(GetLastError());
        DeleteFileW(channel->temporary.c_str());
        fail(message);
    }
}

}  // namespace korvalix
