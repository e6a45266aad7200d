#pragma once
// Netplay rooms at GET /relay (WebSocket): create, join, watch. The server
// registers whatever makeRelay() gives for that path; null means this build
// has no relay yet, and /relay answers 404. `directory` (may be null) records
// the rooms for the other instances on the same database.
#include <cstdint>
#include <memory>
#include <optional>

#include "server/websocket_endpoint.hpp"

namespace korvalix::server {

class RoomDirectory;

std::shared_ptr<WebSocketEndpoint> makeRelay(std::shared_ptr<RoomDirectory> directory,
                                             std::optional<uint64_t> codeSeed);

}  // namespace korvalix::server
