#pragma once
// Netplay rooms at GET /relay (WebSocket): create, join, watch. The server
// registers whatever makeRelay() gives for that path; null means this build
// has no relay yet, and /relay answers 404.
#include <memory>

#include "server/websocket_endpoint.hpp"

namespace korvalix::server {

std::shared_ptr<WebSocketEndpoint> makeRelay();

}  // namespace korvalix::server
