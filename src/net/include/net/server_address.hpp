#pragma once
// Where a korvalix-server is, as a player writes it in --relay or in
// korvalix.ini's [online] server: http://HOST[:PORT][/PATH] or https://
// (and, for the relay, ws:// or wss://). The relay's client and the hall of
// fame's requests read it alike.
#include <optional>
#include <string>

namespace korvalix::net {

struct ServerAddress {
    bool secure = false;   // https or wss: through TLS
    std::string host;      // for the resolver: no brackets round an IPv6 address
    std::string hostPort;  // as written: HOST or HOST:PORT
    std::string port;      // 80 or 443 when none was written
    std::string path;      // what follows HOST[:PORT], from its slash; empty when nothing does
};

// Nothing when `url` is no such address (or holds a space, a quote or a
// backslash, which no server's address has). ws:// and wss:// are read only
// where `webSocket` allows them.
std::optional<ServerAddress> parseServerAddress(const std::string& url, bool webSocket);

}  // namespace korvalix::net
