#pragma once
// Explosions of enemies (kinds 1, 2, 3) and of a helicopter (kind 4).
namespace korvalix {
struct Game;
void explode(Game& game);  // reads probe: a point and the kind in damage
}  // namespace korvalix
