#pragma once
// speed.cfg and the speed bar.
namespace korvalix {
struct Game;
void readGameSpeed(Game& game);  // one number from speed.cfg into gameSpeed
void saveGameSpeed(Game& game);  // speed.cfg rewritten with gameSpeed (Esc in a game)
void showGameSpeed(Game& game);  // the bar for a moment, then the play area cleared
}  // namespace korvalix
