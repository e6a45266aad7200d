#include "game/hits.hpp"

#include "game/game.hpp"
#include "platform/numbers.hpp"

namespace korvalix {

namespace {

// The helicopter's hit box from its corner; both bounds are open.
constexpr int16_t hitWidth = 50, hitHeight = 25;

void hurt(Pilot& pilot, const HitProbe& probe) {
    // A shield or a wreck takes nothing.
    if (pilot.shieldTimer >= 1 || pilot.destroyed != 0) return;
    if (pilot.x < probe.x && probe.x < add16(pilot.x, hitWidth) && pilot.y < probe.y &&
        probe.y < add16(pilot.y, hitHeight))
        pilot.energy = sub16(pilot.energy, probe.damage);  // below 1 is the helicopter's business
}

}  // namespace

void hitHelicopters(Game& game) {
    GameState& state = game.state;
    // Both are tested: one point inside two overlapping helicopters hurts both.
    hurt(state.pilots[0], state.probe);
    if (state.playerCount == 2) hurt(state.pilots[1], state.probe);
}

}  // namespace korvalix
