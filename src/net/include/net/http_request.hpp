#pragma once
// One HTTP/1.1 request to a korvalix-server, as the hall of fame's client
// makes it: http:// or https:// (the relay's own connection, certificate
// checks included), one connection, no redirects followed.
#include <cstddef>
#include <string>

namespace korvalix::net {

struct HttpAnswer {
    int status = 0;  // 0: no answer
    std::string body;
};

// `method` `path` at the server whose address is `server` (its own path, if
// any, goes before `path`), with a JSON `body`. The whole exchange within
// `timeoutMs`, an answer of at most `largestBody` bytes; status 0 with
// `problem` set when there is no answer.
HttpAnswer httpRequest(const std::string& server, const std::string& method, const std::string& path,
                       const std::string& body, int timeoutMs, std::size_t largestBody, std::string& problem);

}  // namespace korvalix::net
