#include "game/helicopters.hpp"

#include "game/game.hpp"

namespace korvalix {

void updateHelicopter(Game&, int) {}
void readPilotKeys(Game&, int) {}
void moveHelicopter(Game&, int) {}
void drawShieldRing(Game&, int) {}
void clampHelicopter(Game&, int) {}

}  // namespace korvalix
