#pragma once
// Drive C: is a host directory. The game speaks DOS paths; each part is
// matched case-insensitively against what exists, and nothing typed or read
// from a file can leave the drive's directory: "..", ".", "/", empty parts,
// absolute host paths and other drive letters are "Path not found". One file
// at a time is open, as channel 1. A file opened for output is written to a
// temporary file beside it and renamed over the old one when it is closed,
// so a failure never leaves half a table.
//
// Every name is looked up from a descriptor of the drive's root opened once,
// one folder at a time, never following a symbolic link; so a folder swapped
// for a link while the game walks through it leads nowhere. Only regular
// files are opened; a text file is read as it goes, a picture is held whole
// up to a bound.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_files.hpp"

namespace korvalix {

class Clock;

enum class OpenMode { input, output, binary };

class Files {
public:
    // A drive whose directory cannot be opened makes every path "Path not found".
    Files(std::filesystem::path driveDirectory, Clock& clock);
    ~Files();
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;

    // The largest file held whole (a picture); a larger one is "Out of memory".
    static constexpr std::size_t largestWholeFile = 4u << 20;
    // The longest text field or line read; a longer one is "Out of string space".
    static constexpr std::size_t longestField = 32767;

    void setHooks(FilesHooks hooks) { hooks_ = std::move(hooks); }

    const std::filesystem::path& driveDirectory() const { return drive_; }
    // The drive's root, held open since the drive was made: where the lock
    // of a table update is taken.
    const HostFolder& root() const { return root_; }
    // Holds `root` as the drive's root instead of what the path names now, so
    // that the folder a host laid out is the folder played in, even if its
    // path was swapped for a link in between.
    void holdRoot(HostFolder root) { root_ = std::move(root); }

    void open(std::string_view dosName, OpenMode mode);  // "File not found" for a missing input
    void close();                                        // also renames an output into place
    // A failure unwound past the open file: close it without keeping a
    // half-written output (the old file stays as it was). Safe when closed.
    void abandon();
    bool isOpen() const;

    // Text input (the field rules of the high-score and help files).
    std::string readLine();        // the whole line up to CR LF; "Input past end of file" at the end
    std::string readField();       // one text field
    int16_t readNumberField();     // one number field; "Overflow" out of range
    // Text output, as the screen prints: numbers in their printed form.
    void write(std::string_view text);
    void writeNumber(int value);
    void writeLineEnd();           // CR LF

    // Binary input. A read past the end is no failure (the bytes are 0).
    uint8_t readByte();
    int16_t readWord();            // two bytes, little-endian, signed
    std::vector<uint8_t> readBytes(std::size_t count);
    // The bytes not yet read, for decoders that walk the file in place.
    std::span<const uint8_t> remainingBytes() const;
    void skipBytes(std::size_t count);

    void kill(std::string_view dosName);   // "File not found" when missing
    void chdir(std::string_view dosPath);  // "Path not found" when it does not name a folder
    void goToRoot();                       // the drive's root; no shell is ever started

    // The host path that a DOS path names, "Path not found" when it cannot.
    // A missing last part resolves to a new name in an existing folder.
    std::filesystem::path resolve(std::string_view dosPath) const;
    // The current directory as DOS writes it, e.g. "C:\KORVALIX".
    std::string currentDirectory() const;

private:
    struct Channel;      // what every drive's channel holds (files_channel.hpp)
    struct HostChannel;  // the host file behind it, one kind a platform
    Channel& reading();  // the open channel, for input or binary reads
    Channel& writing();  // the open channel, for output
    struct Place;
    Place locate(std::string_view dosPath) const;
    std::string dosPathOf(std::string_view dosPath) const;
    [[noreturn]] void fail(const char* message) const;
    std::filesystem::path drive_;
    HostFolder root_;                   // the drive's root, opened once
    std::vector<std::string> current_;  // host names of the folders below the root
    Clock& clock_;
    std::unique_ptr<Channel> channel_;
    FilesHooks hooks_;
};

}  // namespace korvalix
