#include "assets/sprite_catalogue.hpp"

#include "game/game.hpp"

namespace korvalix {

void captureSprites(Game&) {}

}  // namespace korvalix
