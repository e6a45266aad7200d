// The corpus's won game: one pilot on the autopilot from the first briefing to
// the final boss's fall, as the whole-game test plays it (the pilot's energy
// topped up between frames, which no key script can do), then the dumps. The
// page's test build plays the same game; the browser test holds its canvas
// against the screenshot.
//
//   corpus_whole_game DRIVE STATE.json SCREEN.bin [SCREENSHOT.png]
#include <cstdio>
#include <exception>
#include <filesystem>

#include "game/frame.hpp"
#include "game/game.hpp"
#include "game/program.hpp"
#include "host/dumps.hpp"
#include "host/run.hpp"
#include "support/autopilot.hpp"

int main(int argc, char* argv[]) {
    using namespace korvalix;
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: corpus_whole_game DRIVE STATE.json SCREEN.bin [SCREENSHOT.png]\n");
        return 2;
    }
    try {
        Game game{std::filesystem::path(argv[1])};
        testing::startAutopilotGame(game, "Tester", 1993);
        const FrameOutcome outcome = playMissions(game, testing::keepFirstPilotFlying(game));
        if (!writeFile(argv[2], stateJson(game)) || !writeFile(argv[3], screenDump(game))) return 1;
        if (argc == 5 && !writeScreenshot(game, argv[4])) return 1;
        return outcome == FrameOutcome::backToMenu ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corpus_whole_game: %s\n", error.what());
        return 1;
    }
}
