#include "host/autopilot.hpp"

#include <memory>

#include "frontend/briefings.hpp"
#include "game/game.hpp"

namespace korvalix {

void startAutopilotGame(Game& game, const std::string& pilotName, double seed, FrameKeys frameKeys) {
    GameState& state = game.state;
    Keyboard& keyboard = game.keyboard();
    game.files().chdir("C:\\KORVALIX");
    state.soundDisabled = 1;
    state.baseName = "korvalix";
    state.installPath = "C:\\KORVALIX";
    game.machine.rnd.randomize(seed);
    game.screen().setMode(ScreenMode::graphics);
    state.playerCount = 1;
    state.pilots[0].name = pilotName;

    struct Hand {
        long frameOfLastPoll = 0;
        bool escNext = false;  // the first briefing waits for a space
    };
    auto hand = std::make_shared<Hand>();
    if (!frameKeys) frameKeys = [](long) { return keys::space; };
    keyboard.setHostSync([&game, hand, frameKeys] {
        Keyboard& keyboard = game.keyboard();
        if (keyboard.waiting() > 0) return;
        if (game.framesBegun != hand->frameOfLastPoll) {
            hand->frameOfLastPoll = game.framesBegun;
            keyboard.push(frameKeys(game.framesBegun));
            return;
        }
        keyboard.push(hand->escNext ? keys::esc : keys::space);
        hand->escNext = !hand->escNext;
    });
    briefMission(game);
    hand->escNext = true;  // from now on every mission's end shows its banner first
}

}  // namespace korvalix
