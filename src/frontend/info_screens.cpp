#include "frontend/info_screens.hpp"

#include "game/game.hpp"

namespace korvalix {

void showHelpText(Game&) {}
void showKeys(Game&) {}
void showCredits(Game&) {}

}  // namespace korvalix
