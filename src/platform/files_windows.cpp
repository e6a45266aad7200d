// Drive C:, the host's folders and file channel 1 on Windows.
//
// The same drive as on POSIX (files.cpp), in Windows' own calls. The drive's
// root is opened once with CreateFileW; below it every name is opened
// relative to the handle of the folder that holds it (NtCreateFile with a
// root directory, Windows' openat), one part at a time and as itself
// (FILE_OPEN_REPARSE_POINT): a symbolic link, a junction or a mount point
// anywhere on the way is refused as "Path not found", never followed, and no
// host path is ever walked again, so a folder swapped for a junction while
// the game is on its way leads nowhere. Folders are held shared for reading
// and writing but not for deletion, so they cannot be renamed away while
// held.
//
// Windows has names of its own that no file may take: the devices (CON,
// NUL, COM1 and the rest, with any extension) and alternate data streams
// ("name:stream"). The first are refused as a device in a file's place is,
// the second never get past the DOS path's parts. A name ending in a dot or
// a blank, which Windows would read as another name, is no name. Only
// regular files on a disk are opened, always in binary: text mode would turn
// the game's CR LF into LF and stop at the first Ctrl-Z.
//
// A file read is shared for reading, writing and deletion, so that a game
// reading one file never stands in the way of a file being replaced. A file
// written goes to a temporary of its own name beside it, locked with
// LockFileEx while it is written, is flushed with FlushFileBuffers and takes
// the old file's place in one rename that replaces it (relative to the
// folder's handle, as MoveFileExW with MOVEFILE_REPLACE_EXISTING would by
// path). One game at a time updates a drive's tables: a named mutex of the
// drive's own identity (its volume and file number) stands for POSIX's flock
// on the folder, and leaves no file in the drive.
//
// UTF-8 inside, UTF-16 at every call.
#include "platform/files.hpp"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <mutex>
#include <random>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "files_channel.hpp"
#include "platform/failure.hpp"
#include "platform/wide_text.hpp"

namespace fs = std::filesystem;

namespace korvalix {

using namespace drive;

namespace {

constexpr std::size_t pieceSize = 65536;

// A temporary older than this is a leftover even where the host cannot say
// whether its writer still holds it.
constexpr auto leftoverAge = std::chrono::hours(1);

HANDLE handleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
intptr_t numberOf(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE || handle == nullptr ? -1 : reinterpret_cast<intptr_t>(handle);
}

// A Win32 handle that closes itself.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle == nullptr ? INVALID_HANDLE_VALUE : handle) {}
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
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    void reset() {
        if (valid()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Windows' failures as the errno the drive's words are chosen by.
int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_CRC:
        case ERROR_IO_DEVICE:
        case ERROR_GEN_FAILURE:
        case ERROR_NOT_READY:
        case ERROR_SECTOR_NOT_FOUND:
            return EIO;
        case ERROR_CANT_ACCESS_FILE:
        case ERROR_CANT_RESOLVE_FILENAME:
            return ELOOP;
        default:
            return EACCES;
    }
}

constexpr DWORD pinningShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD everyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// CON, PRN, AUX, NUL, COM0..9, LPT0..9 (and the superscript digits Windows
// also takes), with or without an extension or trailing blanks: wherever
// such a name stands, Windows opens the device, not a file.
bool isDeviceName(std::string_view name) {
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$")
        return true;
    if (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) {
        const std::string_view digit = std::string_view(stem).substr(3);
        return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xc2\xb9" ||
               digit == "\xc2\xb2" || digit == "\xc2\xb3";
    }
    return false;
}

// Windows drops a name's trailing dots and blanks, so "SCORES.1." would be
// another spelling of SCORES.1 that no listing shows.
bool isAlias(std::string_view name) { return !name.empty() && (name.back() == '.' || name.back() == ' '); }

// One part that Windows will take as the name of a file in a folder, and
// nothing else: no separator, no stream, no device, no alias.
std::optional<std::wstring> partName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || isDeviceName(name) || isAlias(name) ||
        name.find_first_of(std::string_view("\\/:*?\"<>|\0", 10)) != std::string_view::npos)
        return std::nullopt;
    return wideOf(name);
}

// Opens `name` right inside the folder `folder`, as itself: never through a
// reparse point, never anywhere but in that folder. `options` are
// NtCreateFile's (a folder or a file), `disposition` whether it is opened,
// made or either. Sets the last error when it cannot.
Handle openBeneath(HANDLE folder, std::string_view name, ACCESS_MASK access, ULONG share, ULONG disposition,
                   ULONG options) {
    const std::optional<std::wstring> wide = partName(name);
    if (!wide || wide->size() > 32767) {
        SetLastError(ERROR_INVALID_NAME);
        return {};
    }
    std::wstring text = *wide;
    UNICODE_STRING unicode;
    unicode.Buffer = text.data();
    unicode.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    unicode.MaximumLength = unicode.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &unicode, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE opened = INVALID_HANDLE_VALUE;
    const NTSTATUS result =
        NtCreateFile(&opened, access | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                     disposition, options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (result < 0) {
        SetLastError(RtlNtStatusToDosError(result));
        return {};
    }
    return Handle(opened);
}

constexpr ULONG openExisting = 1;  // FILE_OPEN
constexpr ULONG makeNew = 2;       // FILE_CREATE
constexpr ULONG openOrMake = 3;    // FILE_OPEN_IF
constexpr ULONG folderOptions = FILE_DIRECTORY_FILE | 0x00004000;  // FILE_OPEN_FOR_BACKUP_INTENT
constexpr ULONG fileOptions = FILE_NON_DIRECTORY_FILE;
constexpr ULONG anyOptions = 0x00004000;

// What an open handle is.
struct Seen {
    bool ok = false;
    bool folder = false;
    bool reparsePoint = false;
    bool diskFile = false;
    uint64_t size = 0;
    uint64_t identity = 0;
    DWORD volume = 0;
    FILETIME written{};
};

Seen seen(HANDLE handle) {
    Seen what;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return what;
    what.ok = true;
    what.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    what.reparsePoint = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // The reparse tag as well: some file systems tell a link only there.
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
        what.reparsePoint |= (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || tag.ReparseTag != 0;
    what.diskFile = !what.folder && GetFileType(handle) == FILE_TYPE_DISK && !(info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE);
    what.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    what.identity = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    what.volume = info.dwVolumeSerialNumber;
    what.written = info.ftLastWriteTime;
    return what;
}

// What `opened`, opened as `name` right inside `folder`, is, and whether the
// folder's listing shows a reparse point under that name. Wine shows the
// system's symbolic links so, and only there; on Windows the handle says it.
Seen seenBeneath(HANDLE folder, std::string_view name, HANDLE opened) {
    Seen what = seen(opened);
    std::wstring path(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(folder, path.data(), static_cast<DWORD>(path.size()), 0);
    const std::optional<std::wstring> wide = partName(name);
    if (length > 0 && length < path.size() && wide) {
        path.resize(length);
        const DWORD attributes = GetFileAttributesW((path + L"\\" + *wide).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) what.reparsePoint = true;
    }
    return what;
}

// A folder right inside `folder`, held; nothing when it is missing, no
// folder or a reparse point.
Handle openFolderBeneath(HANDLE folder, std::string_view name) {
    Handle next = openBeneath(folder, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE, pinningShare,
                              openExisting, anyOptions);
    if (!next.valid()) return next;
    const Seen what = seenBeneath(folder, name, next.get());
    if (!what.ok || !what.folder || what.reparsePoint) {
        next.reset();
        SetLastError(what.reparsePoint ? ERROR_CANT_ACCESS_FILE : ERROR_DIRECTORY);
    }
    return next;
}

// The folder itself opened afresh through its handle (an empty name under
// it), for a listing of its own: a listing read through a handle is read
// once, whatever changes after.
Handle reopenFolder(HANDLE folder) {
    UNICODE_STRING unicode{};
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &unicode, 0, folder, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE opened = INVALID_HANDLE_VALUE;
    const NTSTATUS result = NtCreateFile(&opened, FILE_LIST_DIRECTORY | SYNCHRONIZE, &attributes, &status, nullptr, 0,
                                         everyShare, openExisting, FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT,
                                         nullptr, 0);
    if (result < 0) return {};
    return Handle(opened);
}

// The names in a folder, read through its own handle, in UTF-8; a name with
// no UTF-8 form cannot be asked for and is left out.
std::vector<std::string> listFolder(HANDLE held) {
    std::vector<std::string> names;
    const Handle folder = reopenFolder(held);
    if (!folder.valid()) return names;
    std::vector<unsigned char> buffer(64 * 1024);
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder.get(), kind, buffer.data(), static_cast<DWORD>(buffer.size()))) {
        kind = FileIdBothDirectoryInfo;
        for (std::size_t at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
            const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..")
                if (std::optional<std::string> utf8 = utf8Of(name)) names.push_back(std::move(*utf8));
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
    return names;
}

// A name for a temporary that no other writer picks: the process, the
// moment and a random part.
std::string uniqueSuffix() {
    static std::random_device device;
    static uint64_t counter = 0;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    char text[64];
    std::snprintf(text, sizeof text, "%lu-%llx-%08x", static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned long long>(now) ^ (++counter << 48), device());
    return text;
}

// The lock a temporary is held by while it is written: one byte far past
// any content (Windows' locks are mandatory, and a game reading the file
// just renamed into place must not run into it).
bool lockWriter(HANDLE file, bool wait) {
    OVERLAPPED at{};
    at.Offset = 0;
    at.OffsetHigh = 0x7fffffff;
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY), 0, 1, 0, &at) != 0;
}

// Deletes what `handle` has open (a file, or a link itself): the handle
// needs DELETE access.
bool deleteThrough(HANDLE handle) {
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &dispose, sizeof dispose) != 0;
}

// FILE_RENAME_INFORMATION_EX (Windows 10 1709 and later): its flags in
// place of ReplaceIfExists.
struct RenameInformationEx {
    ULONG Flags;
    HANDLE RootDirectory;
    ULONG FileNameLength;
    WCHAR FileName[1];
};
constexpr ULONG renameReplaceIfExists = 0x1;
constexpr ULONG renamePosixSemantics = 0x2;
constexpr int fileRenameInformationEx = 65;

// Renames what `file` has open to `name` in `folder`, over whatever file
// stands there: MoveFileExW's MOVEFILE_REPLACE_EXISTING, relative to the
// folder's handle instead of by path. Where Windows has them, with POSIX
// semantics: a game still reading the old file (shared for deletion) keeps
// reading it, and the new one takes the name at once. Sets the last error
// when it cannot.
bool renameInto(HANDLE file, HANDLE folder, const std::wstring& name) {
    const std::size_t nameBytes = name.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(RenameInformationEx) + sizeof(FILE_RENAME_INFORMATION) + nameBytes);
    IO_STATUS_BLOCK status{};
    auto* posix = reinterpret_cast<RenameInformationEx*>(buffer.data());
    posix->Flags = renameReplaceIfExists | renamePosixSemantics;
    posix->RootDirectory = folder;
    posix->FileNameLength = static_cast<ULONG>(nameBytes);
    std::copy(name.begin(), name.end(), posix->FileName);
    NTSTATUS result = NtSetInformationFile(file, &status, posix, static_cast<ULONG>(buffer.size()),
                                           static_cast<FILE_INFORMATION_CLASS>(fileRenameInformationEx));
    if (result == static_cast<NTSTATUS>(0xC0000002L) || result == static_cast<NTSTATUS>(0xC0000003L) ||
        result == static_cast<NTSTATUS>(0xC000000DL)) {
        // Not implemented, an invalid class or parameter: an older Windows.
        std::fill(buffer.begin(), buffer.end(), 0);
        auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
        rename->ReplaceIfExists = TRUE;
        rename->RootDirectory = folder;
        rename->FileNameLength = static_cast<ULONG>(nameBytes);
        std::copy(name.begin(), name.end(), rename->FileName);
        result = NtSetInformationFile(file, &status, rename, static_cast<ULONG>(buffer.size()), FileRenameInformation);
    }
    if (result < 0) SetLastError(RtlNtStatusToDosError(result));
    return result >= 0;
}

// Without POSIX semantics a file that another program has open (a game
// reading it, a virus scanner) cannot be replaced until it lets go: that
// many tries, a little apart, as Windows programs do.
constexpr int renameTries = 200;
constexpr auto renamePause = std::chrono::milliseconds(10);

}  // namespace

// ---- Host folders, files that replace others whole, and the drive's lock ----

HostFolder::~HostFolder() {
    if (handle_ != -1) CloseHandle(handleOf(handle_));
}

HostFolder::HostFolder(HostFolder&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

HostFolder& HostFolder::operator=(HostFolder&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) CloseHandle(handleOf(handle_));
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

HostFolder HostFolder::open(const fs::path& path, bool create) {
    if (create) {
        std::error_code error;
        fs::create_directories(path, error);
    }
    // The folder a path names, links on the way followed: where the player
    // keeps the drive is the player's choice.
    Handle folder(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE | SYNCHRONIZE,
                              pinningShare, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.valid() || !seen(folder.get()).folder) return {};
    return HostFolder(numberOf(folder.release()));
}

HostFolder HostFolder::copy() const {
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!valid() ||
        !DuplicateHandle(GetCurrentProcess(), handleOf(handle_), GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return {};
    return HostFolder(numberOf(copy));
}

HostFolder HostFolder::enter(std::string_view name, bool create) const {
    if (!valid()) return {};
    Handle next = openFolderBeneath(handleOf(handle_), name);
    if (!next.valid() && create && GetLastError() == ERROR_FILE_NOT_FOUND) {
        Handle made = openBeneath(handleOf(handle_), name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, pinningShare,
                                  makeNew, FILE_DIRECTORY_FILE);
        made.reset();
        next = openFolderBeneath(handleOf(handle_), name);
    }
    return HostFolder(numberOf(next.release()));
}

HostFolder::Entry HostFolder::look(std::string_view name) const {
    if (!valid()) return {};
    Handle what = openBeneath(handleOf(handle_), name, FILE_READ_ATTRIBUTES, everyShare, openExisting, anyOptions);
    if (!what.valid()) return {};
    const Seen kind = seenBeneath(handleOf(handle_), name, what.get());
    if (!kind.ok) return {Kind::other, 0};
    if (kind.reparsePoint) return {Kind::link, 0};
    if (kind.folder) return {Kind::folder, 0};
    if (kind.diskFile) return {Kind::file, kind.size};
    return {Kind::other, 0};
}

bool HostFolder::readPieces(std::string_view name, const std::function<void(std::span<const uint8_t>)>& piece) const {
    if (!valid()) return false;
    Handle file = openBeneath(handleOf(handle_), name, GENERIC_READ, everyShare, openExisting, fileOptions);
    if (!file.valid()) return false;
    const Seen kind = seenBeneath(handleOf(handle_), name, file.get());
    if (!kind.diskFile || kind.reparsePoint) return false;
    std::vector<uint8_t> buffer(pieceSize);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return false;
        if (got == 0) return true;
        piece(std::span<const uint8_t>(buffer.data(), got));
    }
}

std::vector<std::string> HostFolder::list() const {
    return valid() ? listFolder(handleOf(handle_)) : std::vector<std::string>{};
}

bool HostFolder::remove(std::string_view name) const {
    if (!valid()) {
        errno = EBADF;
        return false;
    }
    Handle what = openBeneath(handleOf(handle_), name, DELETE | FILE_READ_ATTRIBUTES, everyShare, openExisting, anyOptions);
    if (!what.valid()) {
        errno = errnoOf(GetLastError());
        return false;
    }
    // A file or a link, never a folder, as unlink takes them.
    const Seen kind = seenBeneath(handleOf(handle_), name, what.get());
    if (kind.folder && !kind.reparsePoint) {
        errno = EISDIR;
        return false;
    }
    if (!deleteThrough(what.get())) {
        errno = errnoOf(GetLastError());
        return false;
    }
    return true;
}

std::string temporaryPrefix(std::string_view target) { return std::string(target) + temporarySuffix; }

ReplacingFile::ReplacingFile(const HostFolder& folder, std::string target, const FilesHooks* hooks)
    : folder_(folder.copy()), target_(std::move(target)), hooks_(hooks) {
    if (!folder_.valid()) {
        error_ = EBADF;
        return;
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary_ = temporaryPrefix(target_) + "-" + uniqueSuffix();
        if (hooks_ && hooks_->beforeStep) hooks_->beforeStep(temporary_);
        // A name that exists, a planted link included, is never opened;
        // another name is tried. Shared for deletion so that it can take the
        // target's name while it is still open and locked.
        Handle file = openBeneath(handleOf(folder_.native()), temporary_, GENERIC_READ | GENERIC_WRITE | DELETE,
                                  everyShare, makeNew, fileOptions | FILE_WRITE_THROUGH);
        if (!file.valid()) {
            const int error = errnoOf(GetLastError());
            if (error == EEXIST) continue;
            error_ = error;
            temporary_.clear();
            return;
        }
        // Locked while it is written: a game that finds it beside the target
        // and can take the lock knows its writer is gone.
        lockWriter(file.get(), true);
        handle_ = numberOf(file.release());
        return;
    }
    error_ = EEXIST;
    temporary_.clear();
}

ReplacingFile::~ReplacingFile() {
    if (handle_ == -1) return;
    if (!committed_) deleteThrough(handleOf(handle_));
    CloseHandle(handleOf(handle_));
}

int ReplacingFile::fail(int error) {
    error_ = error ? error : EIO;
    return error_;
}

int ReplacingFile::write(std::span<const uint8_t> bytes) {
    if (error_) return error_;
    while (!bytes.empty()) {
        if (hooks_ && hooks_->fault)
            if (const int error = hooks_->fault(FileCall::write)) return fail(error);
        DWORD put = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(handleOf(handle_), bytes.data(), ask, &put, nullptr)) return fail(errnoOf(GetLastError()));
        if (put == 0) return fail(ENOSPC);
        bytes = bytes.subspan(put);
    }
    return 0;
}

int ReplacingFile::writeAt(uint64_t offset, std::span<const uint8_t> bytes) {
    if (error_) return error_;
    while (!bytes.empty()) {
        if (hooks_ && hooks_->fault)
            if (const int error = hooks_->fault(FileCall::write)) return fail(error);
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD put = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        // A positioned write moves the file pointer; the next write() goes on
        // from the end, as pwrite leaves it on POSIX.
        if (!WriteFile(handleOf(handle_), bytes.data(), ask, &put, &at)) return fail(errnoOf(GetLastError()));
        if (put == 0) return fail(ENOSPC);
        bytes = bytes.subspan(put);
        offset += put;
    }
    LARGE_INTEGER end{};
    SetFilePointerEx(handleOf(handle_), end, nullptr, FILE_END);
    return 0;
}

int ReplacingFile::commit() {
    if (error_) return error_;
    auto faulted = [&](FileCall call) { return hooks_ && hooks_->fault ? hooks_->fault(call) : 0; };
    // The new content goes down in full and is flushed before it takes the
    // old file's place.
    if (const int error = faulted(FileCall::flush)) return fail(error);
    if (!FlushFileBuffers(handleOf(handle_))) return fail(errnoOf(GetLastError()));
    if (const int error = faulted(FileCall::close)) return fail(error);
    if (hooks_ && hooks_->beforeStep) hooks_->beforeStep(target_);
    if (const int error = faulted(FileCall::rename)) return fail(error);
    // What stands in the target's place must be a file: a link or a folder
    // planted there is not replaced.
    Handle standing = openBeneath(handleOf(folder_.native()), target_, FILE_READ_ATTRIBUTES, everyShare, openExisting,
                                  anyOptions);
    if (standing.valid()) {
        const Seen kind = seenBeneath(handleOf(folder_.native()), target_, standing.get());
        if (kind.reparsePoint) return fail(ELOOP);
        if (kind.folder || !kind.diskFile) return fail(EISDIR);
    }
    standing.reset();
    const std::optional<std::wstring> name = partName(target_);
    if (!name) return fail(EINVAL);
    // Renamed while still open and locked: no game takes it for a leftover
    // on the way.
    for (int tries = 1;; ++tries) {
        if (renameInto(handleOf(handle_), handleOf(folder_.native()), *name)) break;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || tries == renameTries)
            return fail(errnoOf(error));
        std::this_thread::sleep_for(renamePause);
    }
    committed_ = true;
    CloseHandle(handleOf(std::exchange(handle_, -1)));
    return 0;
}

void removeStaleTemporaries(const HostFolder& folder, std::string_view target) {
    if (!folder.valid()) return;
    const std::string prefix = temporaryPrefix(target);
    for (const std::string& name : folder.list()) {
        if (!name.starts_with(prefix)) continue;
        Handle file = openBeneath(handleOf(folder.native()), name, GENERIC_READ | DELETE, everyShare, openExisting,
                                  anyOptions);
        if (!file.valid()) continue;
        const Seen kind = seenBeneath(handleOf(folder.native()), name, file.get());
        // A link under a temporary's name was never one of ours: the link
        // goes, never what it points to.
        if (kind.reparsePoint) {
            deleteThrough(file.get());
            continue;
        }
        if (!kind.diskFile) continue;
        bool stale;
        if (lockWriter(file.get(), false)) {
            stale = true;  // no writer holds it
        } else if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING) {
            stale = false;  // being written now
        } else {
            // No locks here: only age tells a leftover.
            ULARGE_INTEGER written;
            written.LowPart = kind.written.dwLowDateTime;
            written.HighPart = kind.written.dwHighDateTime;
            FILETIME nowTime;
            GetSystemTimeAsFileTime(&nowTime);
            ULARGE_INTEGER now;
            now.LowPart = nowTime.dwLowDateTime;
            now.HighPart = nowTime.dwHighDateTime;
            const auto age = std::chrono::microseconds((now.QuadPart - written.QuadPart) / 10);
            stale = now.QuadPart > written.QuadPart && age > leftoverAge;
        }
        if (stale) deleteThrough(file.get());
    }
}

namespace {

// A Windows mutex is its owning thread's however often that thread takes it;
// a drive's lock is one holder's, as a POSIX flock on its own open is. So
// the drives this process holds are noted here too.
std::mutex heldHereGuard;
std::map<std::wstring, intptr_t> heldHere;  // the lock's name, the mutex handle of its holder

bool takeHere(const std::wstring& name, intptr_t holder) {
    const std::lock_guard guard(heldHereGuard);
    return heldHere.emplace(name, holder).second;
}

void letGoHere(intptr_t holder) {
    const std::lock_guard guard(heldHereGuard);
    std::erase_if(heldHere, [&](const auto& entry) { return entry.second == holder; });
}

}  // namespace

DriveLock::DriveLock(const HostFolder& drive, std::chrono::milliseconds patience) {
    if (!drive.valid()) return;
    const Seen what = seen(handleOf(drive.native()));
    if (!what.ok) return;
    // The drive's own identity names the lock, whatever path it is reached by.
    wchar_t name[96];
    std::swprintf(name, sizeof name / sizeof name[0], L"Local\\korvalix-drive-%08lx-%016llx",
                  static_cast<unsigned long>(what.volume), static_cast<unsigned long long>(what.identity));
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (!mutex) {
        // No lock to be had: the table update goes on as it did before there
        // were locks.
        held_ = true;
        return;
    }
    handle_ = numberOf(mutex);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A game that ended holding the lock (killed) left it abandoned: ours.
        const DWORD result = WaitForSingleObject(mutex, static_cast<DWORD>(std::clamp<long long>(left.count(), 0, 60000)));
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
            if (takeHere(name, handle_)) {
                held_ = true;
                return;
            }
            ReleaseMutex(mutex);  // this thread holds the drive already, through another lock
        }
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

DriveLock::~DriveLock() {
    if (handle_ == -1) return;
    if (held_) {
        letGoHere(handle_);
        ReleaseMutex(handleOf(handle_));
    }
    CloseHandle(handleOf(handle_));
}

// ---- The drive ----

// Where a DOS path leads: the folder that holds its last part, held, and
// that part's host name (empty for the root itself), with the host names
// from the root down.
struct Files::Place {
    HostFolder folder;
    std::string name;
    bool exists = false;
    std::vector<std::string> names;
};

// The open file on Windows: the handle of a text file read as it goes.
struct Files::HostChannel final : Files::Channel {
    Handle file;

    std::size_t readHost(uint8_t* into, std::size_t size) override {
        DWORD got = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!ReadFile(file.get(), into, ask, &got, nullptr))
            throw Failure(errnoOf(GetLastError()) == EIO ? deviceError : accessError, where);
        return got;
    }
};

Files::Files(fs::path driveDirectory, Clock& clock) : drive_(std::move(driveDirectory)), clock_(clock) {
    root_ = HostFolder::open(drive_);
}

Files::~Files() { channel_.reset(); }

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
    auto enter = [&](const HostFolder& folder, const std::string& name) {
        step(name);
        HostFolder next = folder.enter(name);
        if (!next.valid()) throw Failure(Failure::pathNotFound, dosPathOf(dosPath));
        return next;
    };

    Place place;
    place.folder = root_.copy();
    if (!place.folder.valid()) throw Failure(Failure::pathNotFound, dosPathOf(dosPath));
    if (!path.fromRoot) place.names = current_;
    for (const std::string& name : place.names) place.folder = enter(place.folder, name);
    for (std::size_t i = 0; i < path.parts.size(); ++i) {
        step(path.parts[i]);
        std::optional<std::string> found = findEntry(place.folder.list(), path.parts[i]);
        if (i + 1 == path.parts.size()) {
            place.exists = found.has_value();
            place.name = found ? *found : path.parts[i];  // a new name in an existing folder
            if (!partName(place.name) && !isDeviceName(place.name))
                throw Failure(Failure::pathNotFound, dosPathOf(dosPath));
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
    if (place.exists && place.folder.look(place.name).kind == HostFolder::Kind::link)
        throw Failure(Failure::pathNotFound, dosPathOf(dosPath));
    fs::path path = drive_;
    for (const std::string& name : place.names) path /= hostPath(name);
    return path;
}

void Files::chdir(std::string_view dosPath) {
    Place place = locate(dosPath);
    if (!place.name.empty()) {
        if (hooks_.beforeStep) hooks_.beforeStep(place.name);
        if (!place.folder.enter(place.name).valid()) throw Failure(Failure::pathNotFound, dosPathOf(dosPath));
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
    Handle what = openBeneath(handleOf(place.folder.native()), place.name, DELETE | FILE_READ_ATTRIBUTES, everyShare,
                              openExisting, anyOptions);
    if (!what.valid()) throw Failure(errnoOf(GetLastError()) == ENOENT ? Failure::fileNotFound : accessError, where);
    const Seen kind = seenBeneath(handleOf(place.folder.native()), place.name, what.get());
    if (kind.reparsePoint) throw Failure(Failure::pathNotFound, where);
    if (!kind.diskFile) throw Failure(accessError, where);
    if (!deleteThrough(what.get())) throw Failure(accessError, where);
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
    const HANDLE folder = handleOf(place.folder.native());

    if (mode == OpenMode::output) {
        // Whatever stands in the file's place must be a file we may replace.
        const HostFolder::Entry standing = place.folder.look(place.name);
        if (standing.kind == HostFolder::Kind::link) throw Failure(Failure::pathNotFound, where);
        if (standing.kind == HostFolder::Kind::folder || standing.kind == HostFolder::Kind::other)
            throw Failure(accessError, where);
        // The temporary is made now, so a folder that cannot be written fails
        // at the open, as it did on the PC. What a game killed while writing
        // left beside the file goes first; another game's work stays.
        step(place.name);
        removeStaleTemporaries(place.folder, place.name);
        channel->output.emplace(place.folder, place.name, &hooks_);
        if (channel->output->error()) throw Failure(writeFailure(channel->output->error()), where);
    } else {
        if (!place.exists) {
            if (mode == OpenMode::input) throw Failure(Failure::fileNotFound, where);
            // A binary open of a missing file creates it empty, as DOS did,
            // here or nowhere.
            step(place.name);
            Handle made = openBeneath(folder, place.name, GENERIC_WRITE, everyShare, makeNew, fileOptions);
            if (!made.valid()) throw Failure(errnoOf(GetLastError()) == ELOOP ? Failure::pathNotFound : accessError, where);
        }
        step(place.name);
        // Shared for every use: reading one file never stands in the way of
        // another game, or this one, replacing it.
        Handle file = openBeneath(folder, place.name, GENERIC_READ, everyShare, openExisting, anyOptions);
        if (!file.valid()) {
            const int error = errnoOf(GetLastError());
            throw Failure(error == ELOOP ? Failure::pathNotFound : error == ENOENT ? Failure::fileNotFound : accessError,
                          where);
        }
        const Seen kind = seenBeneath(folder, place.name, file.get());
        if (kind.reparsePoint) throw Failure(Failure::pathNotFound, where);
        if (!kind.ok || !kind.diskFile) throw Failure(accessError, where);

        if (mode == OpenMode::input) {
            channel->file = std::move(file);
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
                if (!ReadFile(file.get(), channel->bytes.data() + have, static_cast<DWORD>(channel->bytes.size() - have),
                              &got, nullptr))
                    throw Failure(errnoOf(GetLastError()) == EIO ? deviceError : accessError, where);
                if (got == 0) break;
                have += got;
            }
            if (have > largestWholeFile) throw Failure(outOfMemory, where);
            channel->bytes.resize(have);
        }
    }
    channel_ = std::move(channel);
}

}  // namespace korvalix
