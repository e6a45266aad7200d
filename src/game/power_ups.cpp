#include "game/power_ups.hpp"

#include "game/game.hpp"
#include "platform/numbers.hpp"
#include "game/sound_effects.hpp"

namespace korvalix {

namespace {

constexpr int16_t returnX = 280;         // where the next power-up starts
constexpr int16_t leaveX = 5;            // left of this it is gone
constexpr float heightSpan = 150;        // new heights 20..170
constexpr float heightBase = 20;
constexpr int16_t eraseSize = 14;
constexpr int16_t energyBonus = 500;
constexpr int16_t shieldFrames = 2111;
// The pick-up box around a pilot's corner, open on every side.
constexpr int16_t reachRight = 30, reachAbove = 10, reachBelow = 25;

const SpriteBlock* pictureOf(const SpriteCatalogue& sprites, int16_t type) {
    switch (type) {
        case 1: return &sprites.powerUpEnergy;
        case 2: return &sprites.powerUpShield;
        case 3: return &sprites.powerUpWeapon;
        default: return nullptr;
    }
}

// Erased and gone; the next one a wave sets starts from the right at a fresh height.
void removePowerUp(Game& game) {
    GameState& state = game.state;
    game.screen().fillBox(state.powerUpX, state.powerUpY, add16(state.powerUpX, eraseSize),
                          add16(state.powerUpY, eraseSize), state.skyColour);
    state.powerUpX = returnX;
    state.powerUpType = 0;
    state.powerUpY = roundToInt16(game.machine.rnd.rnd() * heightSpan + heightBase);
}

void offerTo(Game& game, Pilot& pilot) {
    GameState& state = game.state;
    if (pilot.destroyed != 0) return;
    if (!(pilot.x < state.powerUpX && state.powerUpX < add16(pilot.x, reachRight) &&
          sub16(pilot.y, reachAbove) < state.powerUpY && state.powerUpY < add16(pilot.y, reachBelow)))
        return;
    playEffect(game, 3);
    switch (state.powerUpType) {
        // Energy has no upper limit but the top of its range: a pick-up
        // there must not end the game.
        case 1: pilot.energy = addSaturated16(pilot.energy, energyBonus); break;
        case 2: pilot.shieldTimer = shieldFrames; break;
        case 3: pilot.weaponLevel = add16(pilot.weaponLevel, 1); break;
        default: break;
    }
    removePowerUp(game);
}

}  // namespace

void updatePowerUp(Game& game) {
    GameState& state = game.state;
    state.powerUpX = sub16(state.powerUpX, 1);
    if (const SpriteBlock* picture = pictureOf(game.sprites, state.powerUpType))
        game.screen().put(state.powerUpX, state.powerUpY, *picture);
    // Pilot 1 is asked first; once taken the power-up is at 280, out of every reach.
    offerTo(game, state.pilots[0]);
    if (state.playerCount == 2) offerTo(game, state.pilots[1]);
    if (state.powerUpX < leaveX) removePowerUp(game);
}

}  // namespace korvalix
