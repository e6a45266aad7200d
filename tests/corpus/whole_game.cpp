// The corpus's won game: one pilot on the autopilot from the first briefing to
// the final boss's fall, as the whole-game test plays it (the pilot's energy
// topped up between frames, which no key script can do), then the dumps.
//
//   corpus_whole_game DRIVE STATE.json SCREEN.bin
#include <cstdio>
#include <exception>
#include <filesystem>

#include "game/frame.hpp"
#include "game/game.hpp"
#include "game/program.hpp"
#include "host/dumps.hpp"
#include "support/autopilot.hpp"

int main(int argc, char* argv[]) {
    using namespace korvalix;
    if (argc != 4) {
        std::fprintf(stderr, "usage: corpus_whole_game DRIVE STATE.json SCREEN.bin\n");
        return 2;
    }
    constexpr long frameLimit = 1'000'000;  // far beyond a won game
    try {
        Game game{std::filesystem::path(argv[1])};
        testing::startAutopilotGame(game, "Tester", 1993);
        const FrameOutcome outcome = playMissions(game, [&](FrameOutcome) {
            Pilot& pilot = game.state.pilots[0];
            if (pilot.energy < 3000) pilot.energy = 3000;
            return game.framesBegun < frameLimit;
        });
        if (!writeFile(argv[2], stateJson(game)) || !writeFile(argv[3], screenDump(game))) return 1;
        return outcome == FrameOutcome::backToMenu ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corpus_whole_game: %s\n", error.what());
        return 1;
    }
}
