#include "server/relay.hpp"

namespace korvalix::server {

// The rooms come with netplay: its relay endpoint goes in its own files and
// this returns it (see server/websocket_endpoint.hpp for the seam).
std::shared_ptr<WebSocketEndpoint> makeRelay() { return nullptr; }

}  // namespace korvalix::server
