#pragma once
// The one place a helicopter loses energy.
namespace korvalix {
struct Game;
void hitHelicopters(Game& game);  // reads probe: a point and a damage
}  // namespace korvalix
