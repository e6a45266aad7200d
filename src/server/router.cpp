#include "server/router.hpp"

#include <cstdio>
#include <exception>
#include <optional>

namespace korvalix::server {

namespace {

std::vector<std::string> segmentsOf(std::string_view path) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) segments.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return segments;
}

std::optional<std::map<std::string, std::string>> match(const std::vector<std::string>& pattern,
                                                        const std::vector<std::string>& path) {
    if (pattern.size() != path.size()) return std::nullopt;
    std::map<std::string, std::string> captured;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const std::string& part = pattern[i];
        if (part.size() > 2 && part.front() == '{' && part.back() == '}')
            captured[part.substr(1, part.size() - 2)] = path[i];
        else if (part != path[i])
            return std::nullopt;
    }
    return captured;
}

}  // namespace

void Router::add(http::verb method, std::string pattern, Handler handler) {
    routes_.push_back({method, segmentsOf(pattern), std::move(handler)});
}

Response Router::route(const Request& request, const std::string& peer) const {
    const std::vector<std::string> path = segmentsOf(pathOf(request));
    bool pathKnown = false;
    try {
        for (const Route& route : routes_) {
            auto captured = match(route.segments, path);
            if (!captured) continue;
            pathKnown = true;
            // HEAD is answered as GET without the body (the connection drops it).
            bool sameMethod = route.method == request.method() ||
                              (route.method == http::verb::get && request.method() == http::verb::head);
            if (!sameMethod) continue;
            return route.handler(Call{request, std::move(*captured), peer});
        }
        if (pathKnown) return jsonError(http::status::method_not_allowed, "that method is not allowed here");
        if (fallback_) return fallback_(Call{request, {}, peer});
    } catch (const std::exception& error) {
        // A fault of ours costs one answer, never the server.
        std::fprintf(stderr, "korvalix-server: %s %s: %s\n", std::string(request.method_string()).c_str(),
                     std::string(pathOf(request)).c_str(), error.what());
        return jsonError(http::status::internal_server_error, "internal error");
    }
    return jsonError(http::status::not_found, "nothing here");
}

}  // namespace korvalix::server
