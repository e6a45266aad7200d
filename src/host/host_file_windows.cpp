// The host's files on Windows: opened by their wide name, shared so that
// another program may go on writing or replace them; only a file on a disk,
// a pipe or the console's input is read; and the streams (the console, a
// pipe, NUL) an output may name, written through the C runtime's binary
// descriptors.
#include "host/host_file.hpp"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>

namespace korvalix {

namespace fs = std::filesystem;

std::optional<std::string> readHostFile(const fs::path& path, std::size_t largest, std::string& problem,
                                        HostRead kind) {
    const bool standardInput = path == "-";
    HANDLE file = standardInput ? GetStdHandle(STD_INPUT_HANDLE)
                                : CreateFileW(path.c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) {
        const DWORD error = GetLastError();
        problem = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? "No such file or directory"
                  : error == ERROR_ACCESS_DENIED                                   ? "Permission denied"
                                                                                   : "cannot be opened";
        return std::nullopt;
    }
    auto done = [&]() {
        if (!standardInput) CloseHandle(file);
    };
    const DWORD type = GetFileType(file);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool onDisk = type == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info);
    if (onDisk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        done();
        problem = "a folder, not a file";
        return std::nullopt;
    }
    if (!standardInput && type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) {
        done();
        problem = "a device, not a file";
        return std::nullopt;
    }
    if (kind == HostRead::regularOnly && !onDisk) {
        done();
        problem = "not a regular file";
        return std::nullopt;
    }
    if (onDisk && ((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow) > largest) {
        done();
        problem = "larger than " + std::to_string(largest >> 20) + " MB";
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            // A pipe whose writer has gone is the end of the file.
            if (GetLastError() != ERROR_BROKEN_PIPE) problem = "cannot be read";
            break;
        }
        if (got == 0) break;
        if (bytes.size() + got > largest) {
            problem = "larger than " + std::to_string(largest >> 20) + " MB";
            break;
        }
        bytes.append(buffer, got);
    }
    done();
    if (!problem.empty()) return std::nullopt;
    return bytes;
}

int openDirectOutput(const fs::path& path, int& error) {
    error = 0;
    // Looked at without being made or truncated: a missing name or a file on
    // a disk is written whole, by replacing.
    HANDLE look = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (look == INVALID_HANDLE_VALUE) return -1;
    const DWORD type = GetFileType(look);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool folder =
        type == FILE_TYPE_DISK && GetFileInformationByHandle(look, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(look);
    if (folder) {
        error = EISDIR;
        return -1;
    }
    if (type == FILE_TYPE_DISK) return -1;
    const int output = ::_wopen(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (output < 0) error = errno ? errno : EACCES;
    return output;
}

int writeDirect(int output, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const unsigned ask = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30));
        const int put = ::_write(output, bytes.data(), ask);
        if (put <= 0) return put < 0 ? errno : EIO;
        bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
    return 0;
}

int closeDirect(int output) { return ::_close(output) != 0 ? errno : 0; }

}  // namespace korvalix
