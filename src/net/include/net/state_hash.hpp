#pragma once
// One number for everything that decides the next frame: every field of the
// game's field list, the raw machine state included. Two machines that play
// the same game have the same hash at the same tick.
#include <cstdint>

namespace korvalix {
struct Game;
}

namespace korvalix::net {

uint64_t stateHash(const Game& game);

}  // namespace korvalix::net
