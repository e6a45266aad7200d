#pragma once
// Host files named on the command line or kept by the host (key scripts,
// pictures to show, dumps, screenshots, recordings, the settings file).
//
// Read: whole, within a bound, never waiting on a device. Written: as the
// drive writes its files, whole or not at all: to a temporary beside the
// target that no other program uses, flushed, renamed over it. A target
// that is a link is written through, in the folder of the file it names, and
// stays a link. A target that is no regular file (a terminal, a pipe,
// /dev/stdout) is written directly.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace korvalix {

enum class HostRead { fileOrPipe, regularOnly };

// The bytes of `path` ("-" standard input), or nothing with `problem` saying
// why: a folder, a device, anything larger than `largest`, or with
// `regularOnly` anything that is not a regular file (a FIFO too).
std::optional<std::string> readHostFile(const std::filesystem::path& path, std::size_t largest, std::string& problem,
                                        HostRead kind = HostRead::fileOrPipe);

// Where a new content of `path` is put: the file it names after its links,
// or `path` itself when it names nothing yet.
std::filesystem::path throughLinks(const std::filesystem::path& path);

// Writes `bytes` as described above; false with `problem` set when it could not.
bool writeHostFile(const std::filesystem::path& path, const std::string& bytes, std::string& problem);

// The same, saying on stderr what went wrong.
bool writeFile(const std::filesystem::path& path, const std::string& bytes);

// A target that already is and is no regular file, opened to take bytes as
// they come: its descriptor. -1 when `path` names a regular file or nothing
// (error 0: write it whole), or with `error` (an errno) when it cannot be had.
int openDirectOutput(const std::filesystem::path& path, int& error);
// 0, or the errno that stopped the write or the close.
int writeDirect(int output, std::span<const uint8_t> bytes);
int closeDirect(int output);

}  // namespace korvalix
