/*
 * Both endings record the high score, show a picture and wait for one key. The crash ending stops
 * there; the parachute ending then clears weapons and score and puts pilots back in play.
 */
#include "frontend/end_screens.hpp"

#include "assets/gif_decoder.hpp"
#include "frontend/high_scores.hpp"
#include "game/game.hpp"

namespace korvalix {

namespace {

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
    // Only a pilot in eject state 2 is revived, and the second one only in a two-player game;
    // others keep their position and energy.
    if (state.pilots[0].ejectState == 2) revive(state.pilots[0], 100, 80);
    if (state.pilots[1].ejectState == 2 && state.playerCount == 2) revive(state.pilots[1], 100, 120);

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
