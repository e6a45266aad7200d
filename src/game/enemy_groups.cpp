#include "game/enemy_groups.hpp"

#include "game/game.hpp"

namespace korvalix {

void resetEnemyGroups(Game&) {}
void updateEnemyGroups(Game&) {}

}  // namespace korvalix
