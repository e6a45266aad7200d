#include "game/program.hpp"

#include "game/game.hpp"

namespace korvalix {

int runProgram(Game&) { return 0; }
void resetGame(Game&) {}
void startMission(Game&) {}

}  // namespace korvalix
