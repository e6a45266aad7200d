#include "game/hits.hpp"

#include "game/game.hpp"
#include "platform/numbers.hpp"

namespace korvalix {

namespace {

// The helicopter's hit box from its corner; both bounds are open.
constexpr int16_t hitWidth = 50, hitHeight = 25;

// An enemy group's box, where a missile hits it, from the group's corner;
// every bound is open.
struct HitBox {
    int firstGroup, lastGroup;
    int16_t width, above, depth;
};
constexpr HitBox hitBoxes[] = {
    // groups    width above depth
    {1, 8,       50,   5,    25},
    {9, 19,      50,   5,    50},
    {20, 20,     50,   5,    80},
};

const HitBox& hitBoxOf(int group) {
    for (const HitBox& box : hitBoxes)
        if (group >= box.firstGroup && group <= box.lastGroup) return box;
    return hitBoxes[0];
}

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

void hitEnemies(Game& game) {
    GameState& state = game.state;
    const HitProbe& probe = state.probe;
    bool hit = false;
    for (int number = 1; number <= 20; ++number) {
        EnemyGroup& group = state.group(number);
        if (group.enabled != 1) continue;
        const HitBox& box = hitBoxOf(number);
        if (group.x < probe.x && probe.x < add16(group.x, box.width) && sub16(group.y, box.above) < probe.y &&
            probe.y < add16(group.y, box.depth)) {
            // Whatever falls below 1 is blown up by the group's own update later this frame.
            group.hitPoints = sub16(group.hitPoints, probe.damage);
            hit = true;
        }
    }
    if (!hit) return;

    // One point per hitting missile, however many groups it hit. The score
    // stops at the top of its range: a hit there must not end the game.
    state.score = addSaturated16(state.score, 1);
    MissileSlot& slot = state.missile(state.missileIndex);
    slot.state = 0;
    game.screen().fillBox(sub16(slot.x, 2), sub16(slot.y, 2), add16(slot.x, 8), add16(slot.y, 5), state.skyColour);
}

}  // namespace korvalix
