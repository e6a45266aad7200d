// Records a long game as a key script, played from the title the way a
// player would: one pilot through the menu, holding a height and firing at
// every frame, lining up with the shields, with no help from outside the
// game. Seeds are tried in turn; a won game ends the search, else the game
// that got furthest is kept. The script (with its seed) replays that game
// exactly with --script.
//
//   record_game DRIVE OUT.txt [FIRST_SEED [SEEDS]]
// HOLD=Y (default 100) picks the height, EJECT=E ejects below that energy.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "game/game.hpp"
#include "game/program.hpp"
#include "host/key_script.hpp"
#include "platform/failure.hpp"
#include "platform/key_source.hpp"

namespace fs = std::filesystem;
using namespace korvalix;

namespace {

constexpr int16_t shieldPowerUp = 2;
constexpr int powerUpBelowPilot = 7, levelEnough = 2;
int ejectBelow = 0;
int holdAt = 100;

// Each frame's poll: fire, a turn up or down now and then, and a climb or
// sink to meet a shield floating in.
KeyString pilotKey(const GameState& state, long frame) {
    const Pilot& pilot = state.pilots[0];
    // All but lost: out under the parachute, to fly on from the landing.
    if (pilot.energy < ejectBelow && pilot.ejectState == 0 && pilot.destroyed == 0) return keys::insert;
    if (state.powerUpType == shieldPowerUp && state.powerUpX > pilot.x) {
        const int wantedY = state.powerUpY - powerUpBelowPilot;
        if (pilot.y < wantedY - levelEnough) return pilot.steering == 4 ? keys::space : keys::down;
        if (pilot.y > wantedY + levelEnough) return pilot.steering == 3 ? keys::space : keys::up;
        return pilot.steering == 0 ? keys::space : keys::del;
    }
    if (holdAt >= 0) {
        if (pilot.y > holdAt + 4) return pilot.steering == 3 ? keys::space : keys::up;
        if (pilot.y < holdAt - 4) return pilot.steering == 4 ? keys::space : keys::down;
        return pilot.steering == 0 ? keys::space : keys::del;
    }
    const long phase = frame % 240;
    return phase == 0 ? keys::up : phase == 120 ? keys::down : keys::space;
}

struct Result {
    bool won = false;
    std::string script;
    long frames = 0;
    int furthestWave = 0;
};

constexpr long frameLimit = 40'000;  // far beyond a won game

// The player: the menu's keys first, then a key at every frame's poll, and
// Esc and the space bar in turn for the banners, briefings and end pictures
// in between. The game is over once the menu has reset the pilots.
class Player : public KeySource {
public:
    Player(const Game& game, Result& result) : game_(game), result_(result) {}

    void feed(Keyboard& keyboard, SyncCause cause) override {
        const GameState& state = game_.state;
        if (state.waveNumber >= 30) result_.won = true;
        if (state.waveNumber > result_.furthestWave) result_.furthestWave = state.waveNumber;
        if (cause == SyncCause::scanOut || keyboard.waiting() > 0) return;
        if (!menu_.empty()) {
            keyboard.deliver(menu_.front());
            menu_.pop_front();
            return;
        }
        if ((game_.framesBegun > 0 && state.playerCount == 0) || game_.framesBegun > frameLimit) throw ProgramEnd{0};
        if (game_.framesBegun != lastFrame_) {
            lastFrame_ = game_.framesBegun;
            keyboard.deliver(pilotKey(state, game_.framesBegun));
            return;
        }
        keyboard.deliver(escNext_ ? keys::esc : keys::space);
        escNext_ = !escNext_;
    }

private:
    const Game& game_;
    Result& result_;
    // One pilot called "Ace": the crosshair onto "1 p", Enter, the
    // explanation, the name, the first briefing.
    std::deque<KeyString> menu_ = {keys::left, keys::left, keys::left, keys::enter, keys::space,
                                   "A", "c", "e", keys::enter, keys::space};
    long lastFrame_ = 0;
    bool escNext_ = false;
};

Result play(const fs::path& readyDrive, double seed) {
    const fs::path drive = fs::temp_directory_path() / ("korvalix-record-" + std::to_string(::getpid()));
    fs::remove_all(drive);
    fs::copy(readyDrive, drive, fs::copy_options::recursive);
    Result result;
    {
        Game game(drive);
        game.fixedSeed = seed;
        Keyboard& keyboard = game.keyboard();
        keyboard.useSource(std::make_unique<Player>(game, result));
        keyboard.startRecording();
        runProgram(game);
        result.frames = game.framesBegun;
        result.script = writeKeyScript(keyboard.recorded(), seed);
    }
    fs::remove_all(drive);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: record_game DRIVE OUT.txt [FIRST_SEED [SEEDS]]\n");
        return 2;
    }
    const double first = argc > 3 ? std::stod(argv[3]) : 1;
    const int seeds = argc > 4 ? std::stoi(argv[4]) : 100;
    if (const char* e = std::getenv("EJECT")) ejectBelow = std::stoi(e);
    if (const char* h = std::getenv("HOLD")) holdAt = std::stoi(h);
    Result best;
    for (int n = 0; n < seeds && !best.won; ++n) {
        Result result = play(argv[1], first + n);
        std::fprintf(stderr, "seed %g: %s after %ld frames, as far as row %d\n", first + n, result.won ? "won" : "lost",
                     result.frames, result.furthestWave);
        if (result.won || result.furthestWave > best.furthestWave ||
            (result.furthestWave == best.furthestWave && result.frames > best.frames))
            best = std::move(result);
    }
    std::ofstream(argv[2], std::ios::binary) << best.script;
    return 0;
}
