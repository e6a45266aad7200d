#include "host/host_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <system_error>

#include "platform/host_files.hpp"
#include "platform/last_words.hpp"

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

fs::path throughLinks(const fs::path& path) {
    fs::path at = path;
    // As many links as the host itself follows before it gives up.
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(at, error))) return at;
        const fs::path next = fs::read_symlink(at, error);
        if (error) return at;
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return at;
}

namespace {

bool writeDirectly(const fs::path& path, const std::string& bytes, std::string& problem) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        problem = std::strerror(errno);
        return false;
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t put = ::write(fd, data, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            problem = put < 0 ? std::strerror(errno) : "nothing written";
            ::close(fd);
            return false;
        }
        data += put;
        left -= std::size_t(put);
    }
    if (::close(fd) != 0 && errno != EINTR) {
        problem = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

bool writeHostFile(const fs::path& path, const std::string& bytes, std::string& problem) {
    struct stat status {};
    // What is there already and is no regular file (a terminal, a pipe, a
    // device, /dev/stdout) takes the bytes as they come.
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        if (S_ISDIR(status.st_mode)) {
            problem = "a folder, not a file";
            return false;
        }
        return writeDirectly(path, bytes, problem);
    }
    const fs::path target = throughLinks(path);
    const fs::path folderPath = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const HostFolder folder = HostFolder::open(folderPath);
    if (!folder.valid()) {
        problem = std::strerror(errno);
        return false;
    }
    const std::string name = target.filename().string();
    removeStaleTemporaries(folder, name);
    ReplacingFile file(folder, name);
    int error = file.write(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (!error) error = file.commit();
    if (error) problem = std::strerror(error);
    return error == 0;
}

bool writeFile(const fs::path& path, const std::string& bytes) {
    std::string problem;
    if (writeHostFile(path, bytes, problem)) return true;
    sayOnStderr("cannot write " + escapeControlBytes(path.string()) + ": " + problem);
    return false;
}

}  // namespace korvalix
