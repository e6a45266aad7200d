#include "game/power_ups.hpp"

#include "game/game.hpp"

namespace korvalix {

void updatePowerUp(Game&) {}

}  // namespace korvalix
