#include "frontend/end_screens.hpp"

#include "game/game.hpp"

namespace korvalix {

void endByParachute(Game&) {}
void endByCrash(Game&) {}

}  // namespace korvalix
