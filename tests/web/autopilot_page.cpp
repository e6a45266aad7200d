// The page's test build: the page as it ships, and with autopilot=1 the
// corpus's won game instead of the run the URL would ask for. One pilot named
// by name= on the autopilot, the game seeded by seed=, plays from the first
// briefing to the final boss's fall on a fresh copy of the installed drive,
// his energy topped up between frames as the native corpus case does it; the
// page shows the last screen and reports the state as a scripted run does.
// fast=1 plays it at the headless pace.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "game/game.hpp"
#include "game/program.hpp"
#include "host/dumps.hpp"
#include "host/web/web_host.hpp"
#include "host/web/web_page.hpp"
#include "host/web/web_run.hpp"
#include "support/autopilot.hpp"

namespace korvalix {
namespace {

int playWonGame() {
    const PageRun page = readPageRun(pageParameter);
    const std::optional<std::string> name = pageParameter("name");
    if (!page.problem.empty() || !page.seed || !name) {
        std::fprintf(stderr, "korvalix: autopilot=1 needs seed= and name=%s%s\n", page.problem.empty() ? "" : ": ",
                     page.problem.c_str());
        return 2;
    }
    Game game{freshDrive(true)};
    WebHostSettings settings;
    // The autopilot brings its own keys, so the headless pace is its to ask for.
    settings.paced = pageParameter("fast") != "1";
    WebHost host(settings);
    game.machine.attachHost(&host);
    testing::startAutopilotGame(game, *name, *page.seed);
    const FrameOutcome outcome = playMissions(game, testing::keepFirstPilotFlying(game));
    host.showLast(game.machine.screen);
    game.machine.attachHost(nullptr);
    std::filesystem::create_directories(std::filesystem::path(pageStateDump).parent_path());
    if (!writeFile(pageStateDump, stateJson(game))) return 1;
    return outcome == FrameOutcome::backToMenu ? 0 : 1;
}

}  // namespace
}  // namespace korvalix

int main() {
    using namespace korvalix;
    return finishPage([] { return pageParameter("autopilot") == "1" ? playWonGame() : runPage(); });
}
