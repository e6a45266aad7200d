#pragma once
// FM sound effects: one patch of fifteen register values per effect, played
// only while the game's own sound switch (soundDisabled) is off.
namespace korvalix {
struct Game;
void playEffect(Game& game, int effect);  // returns at once while soundDisabled is 1
}  // namespace korvalix
