// Headless frames per second over a whole won game: all thirty rows, every
// enemy group, the guardians and the boss, with the mission start-ups,
// banners and briefings between them. One pilot fires steadily; its energy
// is topped up between frames.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/frame.hpp"
#include "game/game.hpp"
#include "game/program.hpp"
#include "support/autopilot.hpp"

namespace korvalix {
namespace {

namespace fs = std::filesystem;

// Plays one game from row 0 to the boss's fall; returns the frames played.
long playWonGame(const fs::path& drive) {
    Game game(drive);
    testing::startAutopilotGame(game, "Bench", 1993);
    playMissions(game, testing::keepFirstPilotFlying(game));
    return game.framesBegun;
}

void BM_WholeGame(benchmark::State& bench) {
    std::string pattern = (fs::temp_directory_path() / "korvalix-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        bench.SkipWithError("no temporary folder");
        return;
    }
    const fs::path drive = pattern;
    fs::copy(KORVALIX_BENCH_DRIVE, drive, fs::copy_options::recursive);  // the win records a score
    long frames = 0;
    for (auto _ : bench) frames += playWonGame(drive);
    bench.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    bench.counters["frames per game"] = static_cast<double>(frames) / static_cast<double>(bench.iterations());
    std::error_code ignored;
    fs::remove_all(drive, ignored);
}
BENCHMARK(BM_WholeGame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace korvalix
