// Placeholder until the configuration steps and the install dialog land.
#include "frontend/configuration.hpp"

#include "game/game.hpp"

namespace korvalix {

void readInstallPath(Game&) {}
void readGameSpeed(Game& game) { game.state.gameSpeed = 5000; }
void saveGameSpeed(Game&) {}
void installDialog(Game&) {}
void forgetInstallPath(Game&) {}
void showGameSpeed(Game&) {}

}  // namespace korvalix
