// The command line's files on POSIX: opened without blocking, so that a
// FIFO or a device is looked at and refused, never waited on.
#include "host/host_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace korvalix {

namespace fs = std::filesystem;

std::optional<std::string> readHostFile(const fs::path& path, std::size_t largest, std::string& problem) {
    const bool standardInput = path == "-";
    const int fd = standardInput ? ::dup(STDIN_FILENO) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        problem = std::strerror(errno);
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode) ||
        (!standardInput && (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)))) {
        ::close(fd);
        problem = S_ISDIR(status.st_mode) ? "a folder, not a file" : "a device, not a file";
        return std::nullopt;
    }
    if (S_ISREG(status.st_mode) && static_cast<uint64_t>(status.st_size) > largest) {
        ::close(fd);
        problem = "larger than " + std::to_string(largest >> 20) + " MB";
        return std::nullopt;
    }
    // Opened without blocking only so that a device is not waited on.
    if (!standardInput) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            problem = std::strerror(errno);
            break;
        }
        if (got == 0) break;
        if (bytes.size() + std::size_t(got) > largest) {
            problem = "larger than " + std::to_string(largest >> 20) + " MB";
            break;
        }
        bytes.append(buffer, std::size_t(got));
    }
    ::close(fd);
    if (!problem.empty()) return std::nullopt;
    return bytes;
}

}  // namespace korvalix
