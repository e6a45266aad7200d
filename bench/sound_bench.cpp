// The sound's share of a second: rendering one second of the chip with the
// launch and explosion effects sounding, and one effect's port writes. A
// second of audio must render in a small fraction of a second on one core,
// or the window would stutter with --sound.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/game.hpp"
#include "sound/fm_sound.hpp"
#include "game/sound_effects.hpp"

namespace korvalix {
namespace {

void BM_RenderOneSecond(benchmark::State& bench) {
    Game game(KORVALIX_BENCH_DRIVE);
    game.state.soundDisabled = 0;
    FmSound chip;
    game.machine.ports.attachFmChip(&chip);
    std::vector<int16_t> samples;
    samples.reserve(FmSound::sampleRate);
    for (auto _ : bench) {
        // A launch, an explosion of each kind and a pick-up keep four channels busy.
        for (int effect : {1, 13, 3, 4}) playEffect(game, effect);
        samples.clear();
        game.machine.clock.advance(cost::second);
        chip.render(game.machine.clock.now(), samples);
        benchmark::DoNotOptimize(samples.data());
    }
    bench.SetItemsProcessed(bench.iterations() * FmSound::sampleRate);
}
BENCHMARK(BM_RenderOneSecond)->Unit(benchmark::kMillisecond);

void BM_PlayEffect(benchmark::State& bench) {
    Game game(KORVALIX_BENCH_DRIVE);
    game.state.soundDisabled = 0;
    FmSound chip;
    game.machine.ports.attachFmChip(&chip);
    std::vector<int16_t> samples;
    for (auto _ : bench) {
        playEffect(game, 17);
        // Keep the chip's waiting samples from piling up, as the host does.
        chip.render(game.machine.clock.now(), samples);
        samples.clear();
    }
}
BENCHMARK(BM_PlayEffect);

}  // namespace
}  // namespace korvalix
