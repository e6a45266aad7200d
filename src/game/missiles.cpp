#include "game/missiles.hpp"

#include "game/game.hpp"
#include "game/hits.hpp"
#include "platform/numbers.hpp"
#include "game/sound_effects.hpp"

namespace korvalix {

namespace {

constexpr int16_t missileStep = 4;
constexpr int16_t rightEdge = 295;  // a missile past this column is gone
constexpr int16_t noseX = 15, noseY = 16;

const SpriteBlock& missilePicture(const SpriteCatalogue& sprites, int16_t weaponLevel) {
    if (weaponLevel >= 2) return sprites.missileLevel2;
    if (weaponLevel == 1) return sprites.missileLevel1;
    return sprites.missileLevel0;
}

int16_t missileDamage(int16_t weaponLevel) {
    if (weaponLevel >= 2) return 3;
    if (weaponLevel == 1) return 2;
    return 1;
}

void launch(Game& game, const Pilot& pilot, MissileSlot& slot) {
    playEffect(game, 1);
    slot.x = add16(pilot.x, noseX);
    slot.y = add16(pilot.y, noseY);
    slot.state = 2;
}

}  // namespace

void launchMissile(Game& game, int pilot) {
    Pilot& p = game.state.pilots[pilot - 1];
    if (p.fireRequest != 1) return;
    auto& [first, second, third] = p.missiles;
    // A volley: the second follows only while the first flies, the third only
    // while the second flies, and a new volley waits until all three are home.
    // The tests run in this order, so one request launches one missile at most.
    if (third.state == 0 && second.state == 2) launch(game, p, third);
    if (second.state == 0 && first.state == 2) launch(game, p, second);
    if (first.state == 0 && second.state == 0 && third.state == 0) launch(game, p, first);
    // A request that launched nothing is lost.
    p.fireRequest = 0;
}

void flyMissile(Game& game, int missile) {
    GameState& state = game.state;
    Screen& screen = game.screen();
    MissileSlot& slot = state.missile(missile);
    if (slot.state != 2) return;
    const int16_t weaponLevel = state.missileOwner(missile).weaponLevel;

    slot.x = add16(slot.x, missileStep);
    screen.put(slot.x, slot.y, missilePicture(game.sprites, weaponLevel));
    // The tip changes colour every frame.
    screen.fillBox(add16(slot.x, 4), add16(slot.y, 3), add16(slot.x, 6), add16(slot.y, 5), state.frameColour);
    if (slot.x > rightEdge) {
        screen.fillBox(slot.x, slot.y, add16(slot.x, 15), add16(slot.y, 8), state.skyColour);
        slot.state = 0;
    }
    // A missile is tested once more on the frame it leaves the screen.
    state.probe = {slot.x, slot.y, missileDamage(weaponLevel)};
    state.missileIndex = static_cast<int16_t>(missile);
    hitEnemies(game);
}

}  // namespace korvalix
