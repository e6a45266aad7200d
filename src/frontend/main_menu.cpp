#include "frontend/main_menu.hpp"

#include "game/game.hpp"

namespace korvalix {

// Until the title menu exists: any key starts a one-player game.
void mainMenu(Game& game) {
    game.keyboard().sleep();
    game.keyboard().pollKey();
    game.state.playerCount = 1;
    game.state.skyColour = 3;
}

}  // namespace korvalix
