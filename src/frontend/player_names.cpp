#include "frontend/player_names.hpp"

#include "assets/gif_decoder.hpp"
#include "frontend/line_input.hpp"
#include "game/game.hpp"

namespace korvalix {

void enterNames(Game& game) {
    GameState& state = game.state;
    Screen& screen = game.screen();
    const std::size_t longest = state.playerCount == 2 ? longestPairName : longestSoloName;

    struct Naming {
        int& pilot;
        ~Naming() { pilot = 0; }
    } naming{game.namingPilot};

    loadGif(game.machine, "nimet.gif");
    screen.setTextColour(3);
    screen.locate(4, 2);
    naming.pilot = 1;
    state.pilots[0].name = promptedLineInput(game, "player 1 name: ", false, longest);
    // In a one-player game pilot 2 keeps whatever name it held.
    if (state.playerCount == 2) {
        screen.locate(6, 2);
        naming.pilot = 2;
        state.pilots[1].name = promptedLineInput(game, "player 2 name: ", true, longest);
    }
}

}  // namespace korvalix
