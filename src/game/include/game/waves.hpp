#pragma once
// The thirty-row wave script.
namespace korvalix {
struct Game;
void advanceWave(Game& game);
void clearEnemyGroups(Game& game);
// After a parachute landing: the waves start over at the first row of the
// mission in progress, and every group is off.
void restartWavesAfterLanding(Game& game);
}  // namespace korvalix
