#pragma once
// Player missiles: volleys of three from the nose, flying right 4 pixels a
// frame, tested against the twenty groups after every step.
namespace korvalix {
struct Game;
void launchMissile(Game& game, int pilot);  // pilot 1 or 2
void flyMissile(Game& game, int missile);   // missile 1..6 (4..6 belong to pilot 2)
}  // namespace korvalix
