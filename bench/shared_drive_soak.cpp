// The soak's drive part: eight games on one drive at once, round after
// round, each entering a score while a reader watches speed.cfg and
// korvalix.dat. Every entry must be in the table, korvalix.dat must stay,
// and no read may find either file missing or empty.
// KORVALIX_SOAK_DRIVE_ROUNDS sets the rounds (60 unless set).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "support/shared_drive.hpp"

namespace korvalix {
namespace {

int soakRounds() {
    if (const char* text = std::getenv("KORVALIX_SOAK_DRIVE_ROUNDS")) {
        char* end = nullptr;
        const long rounds = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && rounds > 0) return static_cast<int>(rounds);
        std::cerr << "KORVALIX_SOAK_DRIVE_ROUNDS: not a number of rounds: " << text << "\n";
    }
    return 60;
}

void BM_Soak_SharedDrive(benchmark::State& bench) {
    constexpr int games = 8;
    const int rounds = soakRounds();
    testing::SharedDriveTally tally;
    for (auto _ : bench) tally = testing::raceGamesOnOneDrive(games, rounds);
    bench.counters["entries lost"] = static_cast<double>(tally.entriesLost);
    bench.counters["pointer files deleted"] = static_cast<double>(tally.pointerFilesDeleted);
    bench.counters["empty reads"] = static_cast<double>(tally.emptyOrMissingReads);
    bench.counters["reads"] = static_cast<double>(tally.reads);
    std::string failure;
    if (tally.entriesLost || tally.pointerFilesDeleted || tally.emptyOrMissingReads || tally.troubledRuns)
        failure = std::to_string(tally.entriesLost) + " entries lost, " + std::to_string(tally.pointerFilesDeleted) +
                  " pointer files deleted, " + std::to_string(tally.emptyOrMissingReads) + " empty or missing reads, " +
                  std::to_string(tally.troubledRuns) + " troubled runs (" + tally.firstTrouble + ")";
    std::cerr << "soak: shared drive, " << games << " games, " << rounds << " rounds, " << tally.entriesMade
              << " entries, " << tally.reads << " reads: " << (failure.empty() ? "no failure" : "FAILED: " + failure)
              << "\n";
    if (!failure.empty()) bench.SkipWithError(failure.c_str());
}
BENCHMARK(BM_Soak_SharedDrive)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace korvalix
