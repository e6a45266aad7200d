#pragma once
// The twenty enemy groups, updated in the order 1 to 20 every frame.
#include <cstdint>

namespace korvalix {
struct Game;

void resetEnemyGroups(Game& game);  // start positions and hit points (mission start)
void updateEnemyGroups(Game& game);

// The steps the ordinary groups share with the guardians and the boss.

// One homing step of `y`: toward pilot 1, then (in a two-player game) toward
// pilot 2, one pixel each. `followDestroyed` false skips a destroyed pilot.
void homeOnPilots(Game& game, int16_t& y, bool followDestroyed);
// Hands one contact point and its damage to hitHelicopters.
void probeHelicopters(Game& game, int x, int y, int damage);
// Blows an enemy up at a point with an explosion kind (1, 2 or 3).
void explodeAt(Game& game, int x, int y, int kind);
// The group's shot goes from idle to launching to in flight: true when it is
// in flight now (drawn, moved and tested this frame).
bool readyShot(Game& game, int group, int launchX, int launchY, bool mayLaunch);

}  // namespace korvalix
