// Screenshots of the art in play: one pilot flies a whole game headless on
// a copy of the ready drive, firing steadily and drifting up and down, and
// the screen is written as PNG at chosen moments of every mission, each sky
// and each guardian. The pilot's energy is held at a level per mission, so
// the helicopter shows each of its damage pictures.
//
//   play_screenshots DRIVE_DIR OUT_DIR
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "game/frame.hpp"
#include "game/game.hpp"
#include "game/program.hpp"
#include "host/autopilot.hpp"
#include "host/png_writer.hpp"
#include "platform/failure.hpp"

namespace fs = std::filesystem;
using namespace korvalix;

namespace {

struct Moment {
    int waveNumber;     // the next row to run, as the game counts
    int framesIntoWave; // frames since that row began
    int energy;         // held at this during the mission
    const char* file;
};
// Rows: 1 mission 1; 5..8 mission 2; 10..14 mission 3; 16..20 mission 4; 22..29 mission 5.
constexpr Moment moments[] = {
    {2, 900, 3000, "mission1_day_sky.png"},
    {3, 1500, 3000, "mission1_day_sky_late.png"},
    {6, 700, 800, "mission2_storm_sky.png"},
    {8, 160, 800, "mission2_guardian.png"},
    {11, 700, 300, "mission3_night_sky.png"},
    {14, 160, 300, "mission3_guardian.png"},
    {17, 900, 3000, "mission4_day_sky.png"},
    {20, 200, 3000, "mission4_guardian.png"},
    {23, 900, 3000, "mission5_storm_sky.png"},
    {29, 120, 3000, "mission5_final_boss.png"},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: play_screenshots DRIVE_DIR OUT_DIR\n";
        return 2;
    }
    const fs::path out = argv[2];
    // The game writes its score table at the end: play on a copy.
    const fs::path drive = fs::temp_directory_path() / ("korvalix-shots-" + std::to_string(::getpid()));
    std::error_code ignored;
    fs::remove_all(drive, ignored);
    fs::copy(argv[1], drive, fs::copy_options::recursive);
    fs::create_directories(out);
    int written = 0;
    try {
        Game game(drive);
        GameState& state = game.state;
        // Each frame's poll: fire, and now and then a turn up or down.
        startAutopilotGame(game, "Shots", 1993, [](long frame) {
            const long phase = frame % 240;
            return phase == 0 ? keys::up : phase == 120 ? keys::down : keys::space;
        });

        int lastWave = -1;
        long waveStart = 0;
        FrameOutcome outcome;
        do {
            startMission(game);
            do {
                outcome = runFrame(game);
                if (state.waveNumber != lastWave) {
                    lastWave = state.waveNumber;
                    waveStart = game.framesBegun;
                }
                int energy = 3000;
                for (const Moment& m : moments) {
                    if (m.waveNumber == state.waveNumber) energy = m.energy;
                    if (m.waveNumber == state.waveNumber && game.framesBegun - waveStart == m.framesIntoWave) {
                        if (writePng(out / m.file, renderScreen(game.screen()))) ++written;
                        std::cout << (out / m.file).string() << "\n";
                    }
                }
                state.pilots[0].energy = static_cast<int16_t>(energy);
                state.pilots[0].destroyed = 0;
            } while (outcome == FrameOutcome::nextFrame && game.framesBegun < 1'000'000);
        } while (outcome == FrameOutcome::restartMission);
    } catch (const Failure& failure) {
        std::cerr << "play_screenshots: " << failure.what() << "\n";
    } catch (const ProgramEnd&) {
    }
    fs::remove_all(drive, ignored);
    const int wanted = static_cast<int>(std::size(moments));
    if (written != wanted) {
        std::cerr << "play_screenshots: " << written << " of " << wanted << " screenshots written\n";
        return 1;
    }
    return 0;
}
