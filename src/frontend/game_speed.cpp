// How fast the game runs: speed.cfg, read at start-up and rewritten whole
// when a game ends with Esc, and the bar that shows a change of speed.
#include "frontend/game_speed.hpp"

#include "game/game.hpp"
#include "platform/numbers.hpp"

namespace korvalix {

void readGameSpeed(Game& game) {
    Files& files = game.files();
    files.open("speed.cfg", OpenMode::input);
    game.state.gameSpeed = files.readNumberField();
    files.close();
}

void saveGameSpeed(Game& game) {
    Files& files = game.files();
    files.open("speed.cfg", OpenMode::output);
    files.writeNumber(game.state.gameSpeed);
    files.writeLineEnd();
    files.close();
}

void showGameSpeed(Game& game) {
    Screen& screen = game.screen();
    GameState& state = game.state;
    screen.setTextColour(200);
    screen.locate(10, 8);
    screen.print("game speed");
    // The bar grows leftwards from x 250, a pixel for every 102 of speed; a
    // negative speed (just lowered below 0) pokes out to the right.
    const int16_t left = roundToInt16(250.0f - static_cast<float>(state.gameSpeed) / 102.0f);
    screen.fillBox(250, 102, left, 120, 255);
    game.machine.emptyLoop(10000);
    screen.setView(1, 1, 319, 199, state.skyColour, state.skyColour);
}

}  // namespace korvalix
