#include "frontend/high_scores.hpp"

#include "game/game.hpp"

namespace korvalix {

void recordHighScore(Game&) {}
void showHighScores(Game&) {}

}  // namespace korvalix
