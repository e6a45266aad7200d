#include "game/explosions.hpp"

#include "game/game.hpp"

namespace korvalix {

void explode(Game&) {}

}  // namespace korvalix
