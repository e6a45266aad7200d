#include "server/relay.hpp"

#include "server/netplay_relay.hpp"

namespace korvalix::server {

// The netplay rooms (server/netplay_relay.hpp).
std::shared_ptr<WebSocketEndpoint> makeRelay(std::shared_ptr<RoomDirectory> directory,
                                             std::optional<uint64_t> codeSeed) {
    RelayLimits limits;
    limits.codeSeed = codeSeed;
    return makeNetplayRelay(limits, std::move(directory));
}

}  // namespace korvalix::server
