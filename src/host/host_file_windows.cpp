// The command line's files on Windows: opened by their wide name, shared so
// that another program may go on writing or replace them, and only a file on
// a disk, a pipe or the console's input is read.
#include "host/host_file.hpp"

#include <windows.h>

#include <cstdint>

namespace korvalix {

namespace fs = std::filesystem;

std::optional<std::string> readHostFile(const fs::path& path, std::size_t largest, std::string& problem) {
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

}  // namespace korvalix
