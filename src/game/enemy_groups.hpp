#pragma once
// The twenty enemy groups, updated in the order 1 to 20 every frame.
namespace korvalix {
struct Game;
void resetEnemyGroups(Game& game);  // start positions and hit points (mission start)
void updateEnemyGroups(Game& game);
}  // namespace korvalix
