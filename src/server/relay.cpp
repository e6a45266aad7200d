#include "server/relay.hpp"

#include "server/netplay_relay.hpp"

namespace korvalix::server {

// The netplay rooms (server/netplay_relay.hpp).
std::shared_ptr<WebSocketEndpoint> makeRelay() { return makeNetplayRelay(); }

}  // namespace korvalix::server
