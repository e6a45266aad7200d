#include "frontend/player_names.hpp"

#include "game/game.hpp"

namespace korvalix {

void enterNames(Game&) {}

}  // namespace korvalix
