#include "server/static_site.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

namespace korvalix::server {

namespace fs = std::filesystem;

namespace {

struct ContentType {
    std::string_view extension;
    std::string_view type;
};

constexpr std::array contentTypes{
    ContentType{".html",        "text/html; charset=utf-8"},
    ContentType{".js",          "text/javascript"},
    ContentType{".css",         "text/css"},
    ContentType{".wasm",        "application/wasm"},
    ContentType{".data",        "application/octet-stream"},
    ContentType{".png",         "image/png"},
    ContentType{".svg",         "image/svg+xml"},
    ContentType{".ico",         "image/x-icon"},
    ContentType{".webmanifest", "application/manifest+json"},
    ContentType{".json",        "application/json"},
    ContentType{".txt",         "text/plain; charset=utf-8"},
};

std::string_view contentTypeOf(const fs::path& file) {
    const std::string extension = file.extension().string();
    for (const ContentType& known : contentTypes)
        if (known.extension == extension) return known.type;
    return "application/octet-stream";
}

constexpr std::size_t largestFile = 64u << 20;

}  // namespace

StaticSite::StaticSite(fs::path root) {
    std::error_code error;
    if (!root.empty() && fs::is_directory(root, error)) root_ = fs::canonical(root, error);
}

Response StaticSite::serve(const Call& call) const {
    const Request& request = call.request;
    if (request.method() != http::verb::get && request.method() != http::verb::head)
        return jsonError(http::status::method_not_allowed, "the page's files are only read");
    if (root_.empty()) return jsonError(http::status::not_found, "this server has no page (build it with scripts/web build)");

    std::string path;
    if (!percentDecode(pathOf(request), path, false)) return jsonError(http::status::bad_request, "a broken %-escape in the path");
    if (path.empty() || path.front() != '/') return jsonError(http::status::bad_request, "the path must start with /");
    if (path.back() == '/') path += "index.html";
    // Every segment a plain name: nothing hidden, no "..", no NUL or backslash.
    fs::path relative;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string_view segment(path.data() + start, slash - start);
        if (segment.empty() || segment.front() == '.' || segment.find('\0') != std::string_view::npos ||
            segment.find('\\') != std::string_view::npos)
            return jsonError(http::status::not_found, "nothing here");
        relative /= std::string(segment);
        start = slash + 1;
    }
    std::error_code error;
    const fs::path file = fs::canonical(root_ / relative, error);
    if (error) return jsonError(http::status::not_found, "nothing here");
    // A link that leads out of the site is as good as missing.
    auto [rootEnd, fileAt] = std::mismatch(root_.begin(), root_.end(), file.begin(), file.end());
    if (rootEnd != root_.end()) return jsonError(http::status::not_found, "nothing here");

    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return jsonError(http::status::not_found, "nothing here");
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || std::size_t(status.st_size) > largestFile) {
        ::close(fd);
        return jsonError(http::status::not_found, "nothing here");
    }
    std::string bytes(std::size_t(status.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) break;
        got += std::size_t(n);
    }
    ::close(fd);
    bytes.resize(got);
    Response response = answer(http::status::ok, std::move(bytes), contentTypeOf(file));
    // How the page knows it may ask this server for tickets.
    response.set("X-Korvalix-Hall-Of-Fame", "/hall-of-fame");
    return response;
}

}  // namespace korvalix::server
