#include "game/waves.hpp"

#include "game/game.hpp"

namespace korvalix {

void advanceWave(Game& game) { game.state.waveNumber = game.state.waveNumber + 1; }
void clearEnemyGroups(Game& game) {
    for (auto& group : game.state.enemyGroups) group.enabled = 0;
}

}  // namespace korvalix
