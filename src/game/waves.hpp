#pragma once
// The thirty-row wave script.
namespace korvalix {
struct Game;
void advanceWave(Game& game);
void clearEnemyGroups(Game& game);
}  // namespace korvalix
