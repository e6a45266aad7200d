#include "net/server_address.hpp"

#include <cctype>
#include <utility>

namespace korvalix::net {

std::optional<ServerAddress> parseServerAddress(const std::string& url, bool webSocket) {
    struct Scheme {
        const char* prefix;
        bool secure;
        bool webSocket;
    };
    constexpr Scheme schemes[] = {
        {"http://", false, false},
        {"https://", true, false},
        {"ws://", false, true},
        {"wss://", true, true},
    };
    ServerAddress address;
    std::string rest;
    bool known = false;
    for (const Scheme& scheme : schemes)
        if ((webSocket || !scheme.webSocket) && url.rfind(scheme.prefix, 0) == 0) {
            rest = url.substr(std::string(scheme.prefix).size());
            address.secure = scheme.secure;
            known = true;
        }
    if (!known || rest.empty() || rest.find_first_of(" \t\r\n\"\\") != std::string::npos) return std::nullopt;
    const std::size_t slash = rest.find('/');
    address.hostPort = rest.substr(0, slash);
    std::string port;
    if (!address.hostPort.empty() && address.hostPort[0] == '[') {
        const std::size_t close = address.hostPort.find(']');
        if (close == std::string::npos) return std::nullopt;
        address.host = address.hostPort.substr(1, close - 1);
        const std::string after = address.hostPort.substr(close + 1);
        if (!after.empty() && after[0] != ':') return std::nullopt;
        if (!after.empty()) port = after.substr(1);
        else port = address.secure ? "443" : "80";
    } else {
        const std::size_t colon = address.hostPort.find(':');
        address.host = address.hostPort.substr(0, colon);
        port = colon == std::string::npos ? (address.secure ? "443" : "80") : address.hostPort.substr(colon + 1);
    }
    bool digits = !port.empty() && port.size() <= 5;
    for (char c : port) digits &= std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (address.host.empty() || !digits || std::stol(port) < 1 || std::stol(port) > 65535) return std::nullopt;
    address.port = port;
    if (slash != std::string::npos) address.path = rest.substr(slash);
    return address;
}

}  // namespace korvalix::net
