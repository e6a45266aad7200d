// The host's files on POSIX: read without waiting on a device, and the
// streams (a terminal, a pipe, a device) an output may name.
#include "host/host_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace korvalix {

namespace fs = std::filesystem;

std::optional<std::string> readHostFile(const fs::path& path, std::size_t largest, std::string& problem,
                                        HostRead kind) {
    const bool standardInput = path == "-";
    const int fd = standardInput ? ::dup(STDIN_FILENO) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        problem = std::strerror(errno);
        return std::nullopt;
    }
    auto refuse = [&](std::string why) {
        ::close(fd);
        problem = std::move(why);
        return std::nullopt;
    };
    struct stat status {};
    if (::fstat(fd, &status) != 0) return refuse(std::strerror(errno));
    if (S_ISDIR(status.st_mode)) return refuse("a folder, not a file");
    if (!standardInput && (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))) return refuse("a device, not a file");
    if (kind == HostRead::regularOnly && !S_ISREG(status.st_mode)) return refuse("not a regular file");
    const std::string tooLarge = "larger than " + std::to_string(largest >> 20) + " MB";
    if (S_ISREG(status.st_mode) && static_cast<uint64_t>(status.st_size) > largest) return refuse(tooLarge);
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
            problem = tooLarge;
            break;
        }
        bytes.append(buffer, std::size_t(got));
    }
    ::close(fd);
    if (!problem.empty()) return std::nullopt;
    return bytes;
}

int openDirectOutput(const fs::path& path, int& error) {
    error = 0;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return -1;
    if (S_ISDIR(status.st_mode)) {
        error = EISDIR;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) error = errno;
    return fd;
}

int writeDirect(int output, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(output, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return put < 0 ? errno : EIO;
        bytes = bytes.subspan(std::size_t(put));
    }
    return 0;
}

int closeDirect(int output) { return ::close(output) != 0 && errno != EINTR ? errno : 0; }

}  // namespace korvalix
