// Headless frames per second: real waves of mission 1 with enemies, a pilot
// firing steadily. The headless host must play at least 20,000 frames a
// second on one core.
#include <benchmark/benchmark.h>

#include <memory>

#include "game/frame.hpp"
#include "game/game.hpp"
#include "game/program.hpp"

namespace korvalix {
namespace {

std::unique_ptr<Game> missionOne() {
    auto game = std::make_unique<Game>(KORVALIX_BENCH_DRIVE);
    game->files().chdir("C:\\KORVALIX");
    game->state.soundDisabled = 1;
    game->state.playerCount = 1;
    game->state.skyColour = 3;
    game->state.gameSpeed = 0;  // the busy wait is virtual time only; measure the work
    game->machine.rnd.randomize(1);
    game->screen().setMode(ScreenMode::graphics);
    startMission(*game);
    return game;
}

// Keeps the run inside mission 1's waves with the pilot alive, so nothing
// waits for a key that no one presses.
void keepPlaying(GameState& state) {
    if (state.waveNumber >= 3 && state.waveTimer < 2) state.waveNumber = 0;
    state.pilots[0].energy = 3000;
    state.pilots[0].ejectState = 0;
}

void BM_HeadlessFrames(benchmark::State& bench) {
    auto game = missionOne();
    long frame = 0;
    for (auto _ : bench) {
        keepPlaying(game->state);
        game->keyboard().push(frame % 2 ? keys::space : (frame / 40) % 2 ? keys::up : keys::down);
        benchmark::DoNotOptimize(runFrame(*game));
        ++frame;
    }
    bench.counters["frames/s"] = benchmark::Counter(double(bench.iterations()), benchmark::Counter::kIsRate);
    bench.counters["virtual ms/frame"] =
        game->machine.clock.seconds() * 1000.0 / double(game->framesBegun ? game->framesBegun : 1);
}
BENCHMARK(BM_HeadlessFrames)->MinTime(2.0);

}  // namespace
}  // namespace korvalix
