#include "game/hits.hpp"

#include "game/game.hpp"

namespace korvalix {

void hitHelicopters(Game&) {}

}  // namespace korvalix
