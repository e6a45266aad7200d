#pragma once
// Play through a korvalix-server's relay (WebSocket at /relay): for the page,
// and for machines that cannot reach each other directly. The host opens a
// room and gets its six-letter code; guests and spectators join by code.
// The relay passes frames between a room's seats; the host is seat 0.
#include <memory>
#include <string>

#include "net/transport.hpp"

namespace korvalix::net {

struct RelayRoom {
    std::string code;  // six letters
    std::string link;  // the page's address that joins it: .../?join=CODE
    std::string held;  // the relay the first one sent us to, where the room is; empty when none did
};

class RelayTransport : public Transport {
public:
    enum class Ask { create, join, watch };
    // Connects to `url` (ws://HOST[:PORT][/PATH] or http://..., /relay when
    // no path), and creates, joins or watches the room `code`. Null with
    // `problem` set when the server or the room says no.
    static std::unique_ptr<RelayTransport> open(const std::string& url, Ask ask, const std::string& code,
                                                int timeoutMs, std::string& problem, RelayRoom& room);
};

}  // namespace korvalix::net
