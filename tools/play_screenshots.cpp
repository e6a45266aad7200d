// Screenshots of the art in play: one pilot flies a whole game headless on
// a copy of the ready drive, firing steadily, drifting up and down and
// lining up with every power-up that floats by, and the screen is written as
// PNG at chosen moments of every mission, each sky and each guardian. The
// pilot's energy is held at a level per mission, so the helicopter shows
// each of its damage pictures.
//
// Some sights never last until a keyboard poll: the shield ring (covered by
// the helicopter's next picture), the explosions (the game stands still
// inside one frame while they show) and the lightning (drawn and wiped in
// one go). A player sees them because the screen is shown at every 70 Hz
// scan-out, so the tool looks at every scan-out too and writes each of these
// the first time the screen shows it.
//
//   play_screenshots DRIVE_DIR OUT_DIR
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "game/frame.hpp"
#include "game/game.hpp"
#include "game/program.hpp"
#include "host/png_writer.hpp"
#include "platform/failure.hpp"
#include "support/autopilot.hpp"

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
    {20, 30, 3000, "mission4_guardian.png"},
    {23, 900, 3000, "mission5_storm_sky.png"},
    {29, 120, 3000, "mission5_final_boss.png"},
};

constexpr int16_t stormSky = 6, nightSky = 9;
constexpr int flashColour = 255;  // the bolts and the stars
constexpr int scoreRowBottom = 7; // the score is printed in the flash colour too

// The play area is framed in the sky colour; briefings, banners and the
// sprite sheet between missions are not.
bool playAreaShown(const Game& game) {
    const Screen& screen = game.machine.screen;
    return screen.pixel(0, 100) == game.state.skyColour && screen.pixel(0, 199) == game.state.skyColour;
}

bool pictureAt(const Screen& screen, int x, int y, const SpriteBlock& picture) {
    if (picture.width == 0 || x < 0 || y < 0 || x + picture.width > Screen::width ||
        y + picture.height > Screen::height)
        return false;
    for (int row = 0; row < picture.height; ++row)
        if (!std::equal(&picture.pixels[row * picture.width], &picture.pixels[(row + 1) * picture.width],
                        &screen.pixels()[(y + row) * Screen::width + x]))
            return false;
    return true;
}

// Right after a row clears the play area, and while the frame redraws it,
// the sky is nearly empty: no picture worth taking. The helicopter moves
// after it is drawn, so its picture may be a step from where the record has it.
bool helicopterShown(const Game& game) {
    const Pilot& pilot = game.state.pilots[0];
    const SpriteCatalogue& sprites = game.sprites;
    for (const SpriteBlock* picture : {&sprites.heliIntact, &sprites.heliDamaged, &sprites.heliCritical})
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (pictureAt(game.machine.screen, pilot.x + dx, pilot.y + dy, *picture)) return true;
    return false;
}

bool inPlay(const Game& game) { return playAreaShown(game) && helicopterShown(game); }

// A colour the eye finds at once on this sky.
constexpr int contrast = 90;  // of 189, the distance from black to white

bool standsOut(const Screen& screen, int colour, int sky) {
    const Rgb a = screen.palette()[colour], b = screen.palette()[sky];
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) >= contrast;
}

// The ring the game draws for a shielded pilot: centred 24 right and 13 down
// from the helicopter's corner, of radius 20 plus the frame's jitter, squeezed flat.
constexpr int ringDx = 24, ringDy = 13, ringRadius = 20;
constexpr float ringAspect = 0.3f;

bool shieldRingAroundHelicopter(const Game& game) {
    const GameState& state = game.state;
    const Pilot& pilot = state.pilots[0];
    const Screen& screen = game.machine.screen;
    if (pilot.shieldTimer <= 0 || pilot.energy <= 0 || !standsOut(screen, state.frameColour, state.skyColour))
        return false;
    // Draw the ring where it belongs on a blank screen of our own, then ask
    // whether every one of its pixels shows this frame's colour.
    Clock scratchClock;
    Screen ring(scratchClock);
    ring.setMode(ScreenMode::graphics);
    ring.setView(screen.viewX1(), screen.viewY1(), screen.viewX2(), screen.viewY2());
    constexpr int marked = 1;
    ring.circle(pilot.x + ringDx, pilot.y + ringDy, ringRadius + state.frameJitter, marked, ringAspect);
    int ringPixels = 0;
    for (int i = 0; i < Screen::width * Screen::height; ++i) {
        if (ring.pixels()[i] != marked) continue;
        if (screen.pixels()[i] != state.frameColour) return false;
        ++ringPixels;
    }
    return ringPixels > 0;
}

// While an enemy explodes the probe holds its point and kind, and the game
// puts the explosion's picture there again and again.
bool enemyExplosionPicture(const Game& game) {
    const HitProbe& probe = game.state.probe;
    if (probe.damage != 1 && probe.damage != 2) return false;
    const SpriteBlock& picture = probe.damage == 1 ? game.sprites.explosionA : game.sprites.explosionB;
    return pictureAt(game.machine.screen, probe.x, probe.y, picture);
}

// A guardian's end: disc after disc of rings in colours 50 and 60 grows
// round the probe's point. Worth a picture once the second disc is well on.
constexpr int guardianRingColours[2] = {50, 60};
constexpr int ringsReach = 55;
constexpr int discPixels = 1500;

bool guardianRingsHalfDrawn(const Game& game) {
    const HitProbe& probe = game.state.probe;
    if (probe.damage != 3) return false;
    const Screen& screen = game.machine.screen;
    int counts[2] = {0, 0};
    for (int y = std::max(0, probe.y - ringsReach); y <= std::min(Screen::height - 1, probe.y + ringsReach); ++y)
        for (int x = std::max(0, probe.x - ringsReach); x <= std::min(Screen::width - 1, probe.x + ringsReach); ++x)
            for (int c = 0; c < 2; ++c)
                if (screen.pixel(x, y) == guardianRingColours[c]) ++counts[c];
    return counts[0] >= discPixels && counts[1] >= discPixels;
}

// A bolt swings at most 11 columns either side of its centre and is drawn
// from the top of the sky down, each segment starting where the one above
// ended: every row it has reached holds one of its pixels. The sprites'
// white highlights are scattered, never an unbroken column of rows.
constexpr int boltBandWidth = 23;
constexpr int boltChance = 5;  // frames whose colour is below this draw one
constexpr int tallBolt = 120;

bool flashInRow(const Screen& screen, int left, int y) {
    for (int x = left; x < left + boltBandWidth; ++x)
        if (screen.pixel(x, y) == flashColour) return true;
    return false;
}

bool lightningBoltOnStormSky(const Game& game) {
    const GameState& state = game.state;
    if (state.skyColour != stormSky || state.frameColour >= boltChance || !inPlay(game)) return false;
    const Screen& screen = game.machine.screen;
    constexpr int firstRow = scoreRowBottom + 1;
    for (int left = 0; left + boltBandWidth <= Screen::width; ++left) {
        int y = firstRow;
        while (y < Screen::height && flashInRow(screen, left, y)) ++y;
        if (y - firstRow >= tallBolt) return true;
    }
    return false;
}

// The stars are single flash-colour pixels on the night sky, drawn anew
// every frame. Worth a picture once the mission's first row has sent its
// enemies into the sky.
constexpr int16_t nightMissionFirstRow = 10;
constexpr int starsWanted = 8;

bool starsOnNightSky(const Game& game) {
    const GameState& state = game.state;
    if (state.skyColour != nightSky || state.waveNumber <= nightMissionFirstRow || !inPlay(game)) return false;
    const Screen& screen = game.machine.screen;
    int stars = 0;
    for (int y = scoreRowBottom + 2; y < Screen::height - 1; ++y)
        for (int x = 1; x < Screen::width - 1; ++x)
            if (screen.pixel(x, y) == flashColour && screen.pixel(x - 1, y) == state.skyColour &&
                screen.pixel(x + 1, y) == state.skyColour && screen.pixel(x, y - 1) == state.skyColour &&
                screen.pixel(x, y + 1) == state.skyColour)
                ++stars;
    return stars >= starsWanted;
}

struct ScanOutMoment {
    bool (*seen)(const Game&);
    const char* file;
};
constexpr ScanOutMoment scanOutMoments[] = {
    {shieldRingAroundHelicopter, "ring.png"},
    {enemyExplosionPicture, "explosion.png"},
    {guardianRingsHalfDrawn, "guardian_explosion.png"},
    {lightningBoltOnStormSky, "lightning.png"},
    {starsOnNightSky, "stars.png"},
};

// Each frame's poll: fire, and now and then a turn up or down. While a
// shield floats towards the helicopter, climb or sink until it is level with
// the middle of the pick-up reach (7 rows below the helicopter's corner),
// then hover and let it fly in.
constexpr int16_t shieldPowerUp = 2;
constexpr int powerUpBelowPilot = 7, levelEnough = 2;

KeyString pilotKey(const GameState& state, long frame) {
    const Pilot& pilot = state.pilots[0];
    if (state.powerUpType == shieldPowerUp && state.powerUpX > pilot.x) {
        const int wantedY = state.powerUpY - powerUpBelowPilot;
        if (pilot.y < wantedY - levelEnough) return pilot.steering == 4 ? keys::space : keys::down;
        if (pilot.y > wantedY + levelEnough) return pilot.steering == 3 ? keys::space : keys::up;
        return pilot.steering == 0 ? keys::space : keys::del;
    }
    const long phase = frame % 240;
    return phase == 0 ? keys::up : phase == 120 ? keys::down : keys::space;
}

class Photographer {
public:
    explicit Photographer(fs::path out) : out_(std::move(out)) {}

    void shoot(const Game& game, const char* file) {
        if (writePng(out_ / file, renderScreen(game.machine.screen))) ++written_;
        std::cout << (out_ / file).string() << "\n";
    }
    // At a scan-out: each sight the first time it shows.
    void lookAt(const Game& game) {
        for (std::size_t i = 0; i < std::size(scanOutMoments); ++i)
            if (!taken_[i] && scanOutMoments[i].seen(game)) {
                taken_[i] = true;
                shoot(game, scanOutMoments[i].file);
            }
    }
    bool everySightTaken() const { return std::ranges::all_of(taken_, [](bool t) { return t; }); }
    int written() const { return written_; }

private:
    fs::path out_;
    std::array<bool, std::size(scanOutMoments)> taken_{};
    int written_ = 0;
};

// One whole game on a fresh copy of the ready drive (the game writes its
// score table at the end). The moments of the frame table are taken in the
// first game only. False when the game could not be played at all.
bool playGame(const fs::path& readyDrive, double seed, bool frameMoments, Photographer& photographer) {
    const fs::path drive = fs::temp_directory_path() / ("korvalix-shots-" + std::to_string(::getpid()));
    std::error_code ignored;
    fs::remove_all(drive, ignored);
    fs::copy(readyDrive, drive, fs::copy_options::recursive);
    try {
        Game game(drive);
        GameState& state = game.state;
        testing::startAutopilotGame(game, "Shots", seed, [&state](long frame) { return pilotKey(state, frame); });
        game.machine.watchScanOuts([&] { photographer.lookAt(game); });

        int lastWave = -1;
        long waveStart = 0;
        playMissions(game, [&](FrameOutcome) {
            if (state.waveNumber != lastWave) {
                lastWave = state.waveNumber;
                waveStart = game.framesBegun;
            }
            int energy = 3000;
            for (const Moment& m : moments) {
                if (m.waveNumber == state.waveNumber) energy = m.energy;
                if (frameMoments && m.waveNumber == state.waveNumber &&
                    game.framesBegun - waveStart == m.framesIntoWave)
                    photographer.shoot(game, m.file);
            }
            state.pilots[0].energy = static_cast<int16_t>(energy);
            state.pilots[0].destroyed = 0;
            return game.framesBegun < 1'000'000;
        });
    } catch (const Failure& failure) {
        std::cerr << "play_screenshots: " << failure.what() << "\n";
        fs::remove_all(drive, ignored);
        return false;
    } catch (const ProgramEnd&) {
    }
    fs::remove_all(drive, ignored);
    return true;
}

// A bolt is caught halfway only now and then (it takes a fraction of a
// millisecond, a scan-out comes every 14): further games, each with the
// next seed, until every sight has been seen.
constexpr double firstSeed = 1993;
constexpr int gamesAtMost = 40;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: play_screenshots DRIVE_DIR OUT_DIR\n";
        return 2;
    }
    if (!fs::is_directory(argv[1])) {
        std::cerr << "play_screenshots: no drive folder " << argv[1] << "\n";
        return 1;
    }
    const fs::path out = argv[2];
    std::error_code outError;
    fs::create_directories(out, outError);
    if (outError) {
        std::cerr << "play_screenshots: cannot make " << out.string() << ": " << outError.message() << "\n";
        return 1;
    }
    Photographer photographer(out);
    for (int game = 0; game < gamesAtMost && (game == 0 || !photographer.everySightTaken()); ++game)
        if (!playGame(argv[1], firstSeed + game, game == 0, photographer)) break;
    const int wanted = static_cast<int>(std::size(moments) + std::size(scanOutMoments));
    if (photographer.written() != wanted) {
        std::cerr << "play_screenshots: " << photographer.written() << " of " << wanted << " screenshots written\n";
        return 1;
    }
    return 0;
}
