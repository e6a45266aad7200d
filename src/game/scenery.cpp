#include "game/scenery.hpp"

#include "game/game.hpp"

namespace korvalix {

void resetScenery(Game&) {}
void scrollScenery(Game&) {}
void drawLightning(Game&) {}
void drawStars(Game&) {}

}  // namespace korvalix
