// Every host output written whole or not at all, as the drive writes its
// files; what a stream target takes comes from the platform's host_file.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <system_error>

#include "host/host_file.hpp"
#include "platform/host_files.hpp"
#include "platform/last_words.hpp"
#include "platform/wide_text.hpp"

namespace korvalix {

namespace fs = std::filesystem;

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

bool writeHostFile(const fs::path& path, const std::string& bytes, std::string& problem) {
    const std::span<const uint8_t> content(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // What is there already and is no regular file (a terminal, a pipe, a
    // device, /dev/stdout) takes the bytes as they come.
    int error = 0;
    const int direct = openDirectOutput(path, error);
    if (direct >= 0) {
        error = writeDirect(direct, content);
        const int closed = closeDirect(direct);
        if (!error) error = closed;
    }
    if (direct >= 0 || error) {
        if (error) problem = error == EISDIR ? "a folder, not a file" : std::strerror(error);
        return error == 0;
    }
    const fs::path target = throughLinks(path);
    const fs::path folderPath = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const HostFolder folder = HostFolder::open(folderPath);
    if (!folder.valid()) {
        problem = std::strerror(errno);
        return false;
    }
    const std::string name = utf8Of(target.filename());
    removeStaleTemporaries(folder, name);
    ReplacingFile file(folder, name);
    error = file.write(content);
    if (!error) error = file.commit();
    if (error) problem = std::strerror(error);
    return error == 0;
}

bool writeFile(const fs::path& path, const std::string& bytes) {
    std::string problem;
    if (writeHostFile(path, bytes, problem)) return true;
    sayOnStderr("cannot write " + escapeControlBytes(utf8Of(path)) + ": " + problem);
    return false;
}

}  // namespace korvalix
