#pragma once
namespace korvalix {
struct Game;
void recordHighScore(Game& game);
void showHighScores(Game& game);
}  // namespace korvalix
