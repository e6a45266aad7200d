#include "frontend/end_screens.hpp"

#include <array>

#include "assets/gif_decoder.hpp"
#include "frontend/high_scores.hpp"
#include "game/game.hpp"
#include "game/waves.hpp"

namespace korvalix {

namespace {

struct WaveRestart {
    int16_t lastWave;  // this row takes every wave number up to here
    int16_t restartAt;
};

// After a landing the waves start over at the first row of the mission in
// progress. A guardian fight (waves 8, 14 and 20) counts for the next
// mission, so a landing there moves play on; during the boss fight (29 and
// after) nothing changes and the empty timer ends the game as won.
constexpr std::array<WaveRestart, 5> waveRestarts = {{
    {3, 0},
    {7, 4},
    {13, 9},
    {19, 15},
    {28, 21},
}};

constexpr int16_t restartTimer = 200;
constexpr int16_t revivedEnergy = 1500;

void revive(Pilot& pilot, int16_t x, int16_t y) {
    pilot.ejectState = 0;
    pilot.destroyed = 0;
    pilot.x = x;
    pilot.y = y;
    pilot.energy = revivedEnergy;
}

}  // namespace

void endByParachute(Game& game) {
    GameState& state = game.state;
    recordHighScore(game);
    loadGif(game.machine, "laskuv.gif");
    game.keyboard().waitFor(keys::space);

    for (Pilot& pilot : state.pilots) pilot.weaponLevel = 0;
    if (state.pilots[0].ejectState == 2) revive(state.pilots[0], 100, 80);
    if (state.pilots[1].ejectState == 2 && state.playerCount == 2) revive(state.pilots[1], 100, 120);

    for (const WaveRestart& row : waveRestarts) {
        if (state.waveNumber <= row.lastWave) {
            state.waveNumber = row.restartAt;
            state.waveTimer = restartTimer;
            break;
        }
    }
    clearEnemyGroups(game);
    state.score = 0;
    // The same sprite sheet flies on; the palette stays the landing picture's.
    game.screen().setView(1, 1, 319, 199, state.skyColour, state.skyColour);
}

void endByCrash(Game& game) {
    recordHighScore(game);
    loadGif(game.machine, "pam.gif");
    game.keyboard().waitFor(keys::esc);
}

}  // namespace korvalix
