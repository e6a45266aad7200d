#pragma once
// Which handler answers which request: a method and a path pattern whose
// "{name}" segments are captured, tried in the order they were added.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "server/http.hpp"

namespace korvalix::server {

// One request as a handler sees it.
struct Call {
    const Request& request;
    std::map<std::string, std::string> captured;  // "{id}" -> its segment
    std::string peer;                              // the client's address, for rate limits
    std::string param(const std::string& name) const {
        auto found = captured.find(name);
        return found == captured.end() ? std::string() : found->second;
    }
};

using Handler = std::function<Response(const Call&)>;

class Router {
public:
    void add(http::verb method, std::string pattern, Handler handler);
    // Requests no route takes (the page's files).
    void fallback(Handler handler) { fallback_ = std::move(handler); }
    // A known path with another method is 405; an unknown one goes to the
    // fallback, or 404.
    Response route(const Request& request, const std::string& peer) const;

private:
    struct Route {
        http::verb method;
        std::vector<std::string> segments;
        Handler handler;
    };
    std::vector<Route> routes_;
    Handler fallback_;
};

}  // namespace korvalix::server
