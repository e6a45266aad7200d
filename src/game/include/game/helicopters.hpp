#pragma once
// The player side of a frame: drawing, rotor, destruction, ejection and
// parachute, the pilots' keys, steering, shield ring and clamps.
// `pilot` is 1 or 2.
namespace korvalix {
struct Game;
void updateHelicopter(Game& game, int pilot);
void readPilotKeys(Game& game, int pilot);
void moveHelicopter(Game& game, int pilot);
void drawShieldRing(Game& game, int pilot);
void clampHelicopter(Game& game, int pilot);
}  // namespace korvalix
