#include "game/missiles.hpp"

#include "game/game.hpp"

namespace korvalix {

void launchMissile(Game&, int) {}
void flyMissile(Game&, int) {}
void hitEnemies(Game&) {}

}  // namespace korvalix
