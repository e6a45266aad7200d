#pragma once
// What both drives share, the POSIX one (files.cpp) and the Windows one
// (files_windows.cpp): the words of DOS's failures, DOS paths taken apart and
// matched against a folder's names, and channel 1's buffer with its text
// fields, numbers and bytes. Only the walk through the host's folders and the
// calls that read, write and rename a host file differ.
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"
#include "platform/host_files.hpp"

namespace korvalix::drive {

// The failures of a channel used the wrong way, of a file the host will not
// let us read or write, and of a disk that will not take what is written, in
// the words DOS used for them.
inline constexpr const char* badFileNumber = "Bad file name or number";
inline constexpr const char* badFileMode = "Bad file mode";
inline constexpr const char* accessError = "Path/File access error";
inline constexpr const char* diskFull = "Disk full";
inline constexpr const char* deviceError = "Device I/O error";
inline constexpr const char* outOfMemory = "Out of memory";
inline constexpr const char* outOfStringSpace = "Out of string space";

inline constexpr uint8_t endOfFile = 26;  // Ctrl-Z: the end of a text file, whatever follows
inline constexpr uint8_t cr = 13, lf = 10;

inline constexpr const char* temporarySuffix = ".korvalix-new";

// The words of a write that failed with `error` (an errno; the Windows drive
// gives its failures as the nearest errno).
inline const char* writeFailure(int error) {
#ifdef EDQUOT
    if (error == EDQUOT) return diskFull;
#endif
    if (error == ENOSPC) return diskFull;
    if (error == EIO) return deviceError;
    return accessError;
}

// A DOS path taken apart: whether it starts at the root, and its parts.
struct DosPath {
    bool fromRoot = false;
    std::vector<std::string> parts;
};

// "Path not found" for what could leave the drive: "..", ".", empty parts,
// host separators, other drives.
DosPath parse(std::string_view text);

// The entry of a folder whose name matches `part` ignoring case; an exact
// match wins where a host folder holds names differing only in case.
std::optional<std::string> findEntry(const std::vector<std::string>& names, const std::string& part);

}  // namespace korvalix::drive

namespace korvalix {

// The open file: a text file read as it goes, a file read whole, or what is
// being written with the file that will take the old one's place. Each drive
// adds the host file a text file is read from.
struct Files::Channel {
    OpenMode mode{};
    std::string where;           // its DOS path, for the failure messages
    std::vector<uint8_t> bytes;  // a text file's buffer, a whole file read, or what is being written
    std::size_t position = 0;
    bool drained = false;        // a text file's last byte is in the buffer
    std::optional<ReplacingFile> output;  // for output: the file that takes the old one's place
    const FilesHooks* hooks = nullptr;

    virtual ~Channel() = default;

    // Up to `size` more bytes of a text file into `into`; 0 at its end.
    // A host that fails throws the failure.
    virtual std::size_t readHost(uint8_t* into, std::size_t size) = 0;

    // Text input: keeps at least one byte ahead in the buffer while the file
    // has any; what was read is dropped when the buffer is refilled.
    bool more();
    bool atTextEnd() { return !more() || bytes[position] == drive::endOfFile; }
    uint8_t peek() { return bytes[position]; }  // only after more() or !atTextEnd()
    bool nextIs(uint8_t b) { return more() && bytes[position] == b; }
};

}  // namespace korvalix
