#pragma once
// The netplay relay at /relay: rooms for a host, its guest and any number
// of read-only spectators, for the page and for games behind NAT. The relay
// knows nothing of the game: it passes frames between a room's seats.
//
// A connection's first message (text) says what it wants:
//   {"create": true}        a new room; answer {"room": "ABCDEF", "link": "/?join=ABCDEF", "seat": 0}
//   {"join": "ABCDEF"}      a seat in it; answer {"seat": N}
//   {"watch": "ABCDEF"}     a spectator's seat; answer {"seat": N}
//   {"elsewhere": "ws://HOST:PORT/relay"} and the close: the room is held
//                           by another instance on the same database; ask it there
//   anything else, or a room that does not exist: {"error": "..."} and the close.
// Then binary frames: the host (seat 0) starts each with the seat it is for
// (one byte) and the relay hands it over starting with 0; any other seat's
// frames go to the host, starting with the sender's seat. The host hears
// {"joined": N, "watching": BOOL} and {"left": N} as text; when the host
// leaves, the others hear {"left": 0} and the room closes. A room without
// anyone in it is gone. Each connection may send frames of at most
// `largestFrame` bytes and `framesPerSecond` on average (bursts of
// `burstFrames`); a spectator's frames after its first few go nowhere.
//
// With a room directory (server/room_directory.hpp) every room made here is
// recorded with this instance's address and its code is one no instance on
// the database holds; a join or watch for a room not held here asks the
// directory where it is. Without one the rooms are this process's alone.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "server/websocket_endpoint.hpp"

namespace korvalix::server {

struct RelayLimits {
    std::size_t largestFrame = 256 * 1024;
    double framesPerSecond = 400;  // a pilot sends about 70 (its game at most 250)
    double burstFrames = 2000;
    std::size_t seatsPerRoom = 32;
    std::size_t spectatorFrames = 4;  // enough to say hello
    // The codes' random generator starts here rather than anywhere: instances
    // given one seed propose the same codes, and the database must part them.
    std::optional<uint64_t> codeSeed;
};

class RoomDirectory;

std::shared_ptr<WebSocketEndpoint> makeNetplayRelay(RelayLimits limits = {},
                                                    std::shared_ptr<RoomDirectory> directory = nullptr);

}  // namespace korvalix::server
