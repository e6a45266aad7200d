// The soak: whole programs played headless with random keys from a fixed
// seed, through the title menu, the name entry, briefings, banners, pauses,
// key charts, crashes, parachute landings and many games, until a million
// frames and more have run. Any failure ("Illegal function call",
// "Overflow", a missing file) ends the soak with its message; the sanitizer
// build (bench/soak.sh) adds memory errors, undefined behaviour and leaks.
//
// KORVALIX_SOAK_FRAMES sets the number of frames (200000 unless set);
// bench/soak.sh runs a million and more, `bench/soak.sh ci` a short run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>

#include "frontend/game_speed.hpp"
#include "frontend/install_dialog.hpp"
#include "game/frame.hpp"
#include "game/game.hpp"
#include "game/program.hpp"
#include "platform/failure.hpp"

namespace korvalix {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t soakSeed = 20261222;
// One game in four is a long one: the soak tops the pilots' energy up between
// frames and holds back Esc, so that random flying also reaches the later
// missions, the guardians and the boss. After this many frames it lets the
// game end as any other.
constexpr long longGameFrames = 250'000;
// Polls outside the frames with no frame in between: a wait no key can end.
constexpr long stuckPolls = 5'000'000;

struct SoakResult {
    long frames = 0;
    long games = 0;
    long programs = 0;
    int furthestRow = 0;  // the highest waveNumber any game reached
    std::string failure;  // empty while all is well
};

struct SoakDone {};

// Random keys, weighted by where the poll comes from: in a frame mostly
// flying and firing with now and then a pause, a key chart or Esc; anywhere
// else (menus, names, briefings, banners, end pictures) the keys those wait for.
class KeyMonkey {
public:
    explicit KeyMonkey(uint32_t seed) : random_(seed) {}

    KeyString inFrame() {
        int roll = pick(10000);
        if (roll < 3500) return keys::space;
        if (roll < 7500) return arrows[pick(4)];
        if (roll < 8700) return keys::none;
        if (roll < 9300) return pilot2[pick(std::size(pilot2))];
        if (roll < 9500) return keys::enter;
        if (roll < 9700) return keys::del;
        if (roll < 9840) return keys::tab;
        if (roll < 9860) return keys::insert;  // eject
        if (roll < 9920) return pick(2) ? "+" : "-";
        if (roll < 9960) return pick(2) ? "x" : "7";
        if (roll < 9980) return pick(2) ? "p" : "P";
        if (roll < 9995) return pick(2) ? "k" : "K";
        return keys::esc;
    }

    KeyString elsewhere() {
        int roll = pick(1000);
        if (roll < 400) return arrows[pick(4)];
        if (roll < 600) return keys::space;
        if (roll < 700) return keys::enter;
        if (roll < 850) return keys::esc;
        if (roll < 900) return keys::backspace;
        if (roll < 990) return std::string(1, static_cast<char>('a' + pick(26)));
        return keys::tab;
    }

private:
    int pick(std::size_t n) { return static_cast<int>(std::uniform_int_distribution<std::size_t>(0, n - 1)(random_)); }

    static inline const KeyString arrows[4] = {keys::left, keys::right, keys::up, keys::down};
    static inline const KeyString pilot2[] = {"a", "d", "w", "s", "q", "e", "A", "D", "W", "S", "Q", "E"};
    std::mt19937 random_;
};

fs::path copyOfDrive() {
    std::string pattern = (fs::temp_directory_path() / "korvalix-soak-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder for the soak's drive");
    fs::copy(KORVALIX_BENCH_DRIVE, pattern, fs::copy_options::recursive);
    return pattern;
}

// The monkey's hand on the keyboard: a key at every frame's poll, and the
// keys the screens wait for anywhere else. A long game keeps its pilots in
// the air: no pause, no Esc, no ejecting.
class MonkeyKeys final : public KeySource {
public:
    MonkeyKeys(const Game& game, KeyMonkey& monkey, const bool& longGame)
        : game_(game), monkey_(monkey), longGame_(longGame) {}

    void feed(Keyboard& keyboard, SyncCause cause) override {
        if (cause == SyncCause::scanOut || keyboard.waiting() > 0) return;
        if (game_.framesBegun != frameOfLastPoll_) {
            frameOfLastPoll_ = game_.framesBegun;
            pollsOutsideFrames_ = 0;
            KeyString key = monkey_.inFrame();
            // A pause ends on any key, Esc too, which then ends the game; a
            // parachute landing starts the mission's waves again.
            if (longGame_ && (key == keys::esc || key == "p" || key == "P" || key == keys::insert || key == "e" ||
                              key == "E"))
                key = keys::none;
            keyboard.deliver(key);
            return;
        }
        if (++pollsOutsideFrames_ > stuckPolls) throw std::runtime_error("a wait that no key ends");
        keyboard.deliver(monkey_.elsewhere());
    }

private:
    const Game& game_;
    KeyMonkey& monkey_;
    const bool& longGame_;
    long frameOfLastPoll_ = -1;
    long pollsOutsideFrames_ = 0;
};

// One run of the program, as start-up and the three loops run it, except
// that a failure is not recovered from but reported: the soak is looking
// for them. Ends at Quit (ProgramEnd) or when the frames are all played.
void runOneProgram(const fs::path& drive, KeyMonkey& monkey, long frameTarget, SoakResult& result) {
    Game game(drive);
    game.fixedSeed = soakSeed + static_cast<uint32_t>(result.programs);
    bool longGame = false;
    long framesThisGame = 0;
    game.keyboard().useSource(std::make_unique<MonkeyKeys>(game, monkey, longGame));

    GameState& state = game.state;
    state.soundDisabled = 1;
    state.baseName = "korvalix";
    game.screen().clear();
    readInstallPath(game);
    readGameSpeed(game);
    game.machine.rnd.randomize(*game.fixedSeed);
    game.screen().setMode(ScreenMode::graphics);
    for (;;) {
        resetGame(game);
        ++result.games;
        longGame = result.games % 4 == 1;
        framesThisGame = 0;
        playMissions(game, [&](FrameOutcome) {
            if (state.waveNumber > result.furthestRow) result.furthestRow = state.waveNumber;
            if (longGame && ++framesThisGame > longGameFrames) longGame = false;
            if (longGame)
                for (Pilot& pilot : state.pilots)
                    if (pilot.energy < 3000) pilot.energy = 3000;
            if (++result.frames >= frameTarget) throw SoakDone{};
            return true;
        });
    }
}

SoakResult soak(long frameTarget) {
    SoakResult result;
    const fs::path drive = copyOfDrive();
    KeyMonkey monkey(soakSeed);
    while (result.frames < frameTarget && result.failure.empty()) {
        try {
            runOneProgram(drive, monkey, frameTarget, result);
        } catch (const ProgramEnd&) {
            // Quit from the title menu: the next program starts on the same drive.
        } catch (const SoakDone&) {
        } catch (const Failure& failure) {
            result.failure = failure.what();
        } catch (const std::exception& problem) {
            result.failure = problem.what();
        }
        ++result.programs;
    }
    std::error_code ignored;
    fs::remove_all(drive, ignored);
    return result;
}

long soakFrames() {
    if (const char* text = std::getenv("KORVALIX_SOAK_FRAMES")) {
        char* end = nullptr;
        long frames = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && frames > 0) return frames;
        std::cerr << "KORVALIX_SOAK_FRAMES: not a number of frames: " << text << "\n";
    }
    return 200'000;
}

void BM_Soak(benchmark::State& bench) {
    SoakResult result;
    for (auto _ : bench) result = soak(soakFrames());
    bench.counters["frames"] = static_cast<double>(result.frames);
    bench.counters["games"] = static_cast<double>(result.games);
    bench.counters["programs"] = static_cast<double>(result.programs);
    bench.counters["furthest row"] = result.furthestRow;
    bench.counters["frames/s"] = benchmark::Counter(static_cast<double>(result.frames), benchmark::Counter::kIsRate);
    std::cerr << "soak: " << result.frames << " frames, " << result.games << " games, " << result.programs
              << " programs, furthest waveNumber " << result.furthestRow << ": " << (result.failure.empty() ? "no failure" : "FAILED: " + result.failure) << "\n";
    if (!result.failure.empty()) bench.SkipWithError(("soak failed after " + std::to_string(result.frames) +
                                                      " frames: " + result.failure).c_str());
}
BENCHMARK(BM_Soak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace korvalix
