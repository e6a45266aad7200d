#include "support/autopilot.hpp"

#include <memory>

#include "frontend/briefings.hpp"
#include "game/game.hpp"

namespace korvalix::testing {

Autopilot::Autopilot(const Game& game, FrameKeys frameKeys) : game_(game), frameKeys_(std::move(frameKeys)) {
    if (!frameKeys_) frameKeys_ = [](long) { return keys::space; };
}

void Autopilot::feed(Keyboard& keyboard, SyncCause cause) {
    // The hand answers the game's questions; a scan-out asks none.
    if (cause == SyncCause::scanOut || keyboard.waiting() > 0) return;
    if (game_.framesBegun != frameOfLastPoll_) {
        frameOfLastPoll_ = game_.framesBegun;
        keyboard.deliver(frameKeys_(game_.framesBegun));
        return;
    }
    keyboard.deliver(escNext_ ? keys::esc : keys::space);
    escNext_ = !escNext_;
}

void startAutopilotGame(Game& game, const std::string& pilotName, double seed, FrameKeys frameKeys) {
    GameState& state = game.state;
    game.files().chdir("C:\\KORVALIX");
    state.soundDisabled = 1;
    state.baseName = "korvalix";
    state.installPath = "C:\\KORVALIX";
    game.machine.rnd.randomize(seed);
    game.screen().setMode(ScreenMode::graphics);
    state.playerCount = 1;
    state.pilots[0].name = pilotName;

    auto autopilot = std::make_unique<Autopilot>(game, std::move(frameKeys));
    Autopilot& hand = *autopilot;
    game.keyboard().useSource(std::move(autopilot));
    briefMission(game);
    hand.expectBanner();
}

FrameObserver keepFirstPilotFlying(Game& game) {
    return [&game](FrameOutcome) {
        Pilot& pilot = game.state.pilots[0];
        if (pilot.energy < 3000) pilot.energy = 3000;
        return game.framesBegun < wonGameFrameLimit;
    };
}

}  // namespace korvalix::testing
