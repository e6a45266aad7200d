#pragma once
// The one floating power-up: energy, shield or weapon.
namespace korvalix {
struct Game;
void updatePowerUp(Game& game);
}  // namespace korvalix
