#pragma once
// Where shots meet: the one place a helicopter loses energy and the one
// place an enemy group is hit by a missile.
namespace korvalix {
struct Game;
void hitHelicopters(Game& game);  // reads probe: a point and a damage
void hitEnemies(Game& game);      // reads probe and missileIndex
}  // namespace korvalix
