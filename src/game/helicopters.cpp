#include "game/helicopters.hpp"

#include "game/explosions.hpp"
#include "game/game.hpp"
#include "platform/numbers.hpp"

namespace korvalix {

namespace {

// The picture shows the damage: intact from 1000, damaged from 500, critical below.
constexpr int16_t intactEnergy = 1000;
constexpr int16_t damagedEnergy = 500;

constexpr int16_t leftLimit = 2, rightLimit = 250, topLimit = 2, bottomLimit = 160;
constexpr int16_t parachuteLandingRow = 160;
constexpr int16_t shieldRingRadius = 20;
constexpr float shieldRingAspect = 0.3f;

// What a key does for a pilot. A steering direction lasts until the next one.
enum class KeyAction { steerHover, steerLeft, steerRight, steerUp, steerDown, eject, fire };

struct KeyBinding {
    const KeyString* key;
    KeyAction action;
};

// Pilot 1 flies on the cursor block.
const KeyBinding pilot1Keys[] = {
    {&keys::left, KeyAction::steerLeft},
    {&keys::right, KeyAction::steerRight},
    {&keys::up, KeyAction::steerUp},
    {&keys::down, KeyAction::steerDown},
    {&keys::insert, KeyAction::eject},
    {&keys::space, KeyAction::fire},
    {&keys::enter, KeyAction::fire},
    {&keys::del, KeyAction::steerHover},
};

// Pilot 2 flies on the letters at the left of the keyboard, either case.
const KeyString a = "a", bigA = "A", d = "d", bigD = "D", w = "w", bigW = "W";
const KeyString s = "s", bigS = "S", q = "q", bigQ = "Q", e = "e", bigE = "E";
const KeyBinding pilot2Keys[] = {
    {&a, KeyAction::steerLeft},  {&bigA, KeyAction::steerLeft},
    {&d, KeyAction::steerRight}, {&bigD, KeyAction::steerRight},
    {&w, KeyAction::steerUp},    {&bigW, KeyAction::steerUp},
    {&s, KeyAction::steerDown},  {&bigS, KeyAction::steerDown},
    {&q, KeyAction::steerHover}, {&bigQ, KeyAction::steerHover},
    {&e, KeyAction::eject},      {&bigE, KeyAction::eject},
    {&keys::tab, KeyAction::fire},
};

Pilot& pilotRecord(Game& game, int pilot) { return game.state.pilots[pilot - 1]; }

const SpriteBlock& pictureFor(const SpriteCatalogue& sprites, int16_t energy) {
    if (energy >= intactEnergy) return sprites.heliIntact;
    if (energy >= damagedEnergy) return sprites.heliDamaged;
    return sprites.heliCritical;
}

void apply(Pilot& p, KeyAction action) {
    switch (action) {
        case KeyAction::steerHover: p.steering = 0; break;
        case KeyAction::steerLeft: p.steering = 1; break;
        case KeyAction::steerRight: p.steering = 2; break;
        case KeyAction::steerUp: p.steering = 3; break;
        case KeyAction::steerDown: p.steering = 4; break;
        case KeyAction::eject: p.ejectState = 1; break;
        case KeyAction::fire: p.fireRequest = 1; break;
    }
}

}  // namespace

void updateHelicopter(Game& game, int pilot) {
    GameState& state = game.state;
    Screen& screen = game.screen();
    Pilot& p = pilotRecord(game, pilot);

    // In a one-player game pilot 2's helicopter exists but is never shown.
    if (p.energy > 0 && (pilot == 1 || state.playerCount == 2)) {
        screen.put(p.x, p.y, pictureFor(game.sprites, p.energy));
        // One counter turns both rotors, so with two helicopters it moves twice a frame.
        state.rotorPhase = add16(state.rotorPhase, 1);
        if (state.rotorPhase == 3) state.rotorPhase = 0;
        const int16_t rotorY = add16(p.y, 6);
        if (state.rotorPhase == 1) screen.line(add16(p.x, 9), rotorY, add16(p.x, 28), rotorY, 0);
        if (state.rotorPhase == 2) screen.line(add16(p.x, 28), rotorY, add16(p.x, 47), rotorY, 0);
    }

    // Energy ran out last frame: the helicopter blows up, and the explosion's
    // clear of the play area takes its last picture with it.
    if (p.energy < 1 && p.destroyed == 0) {
        state.probe = {add16(p.x, 20), add16(p.y, 10), 4};
        explode(game);
        p.destroyed = 1;
    }

    // The pilot leaves from the helicopter's corner; the helicopter is left hovering.
    if (p.ejectState == 1) {
        p.parachuteX = p.x;
        p.parachuteY = p.y;
        p.ejectState = 2;
        p.steering = 0;
    }

    if (p.ejectState == 2 && p.parachuteY < parachuteLandingRow) {
        screen.put(p.parachuteX, p.parachuteY, game.sprites.parachute);
        p.parachuteY = add16(p.parachuteY, 1);
        // Landed: wipe the parachute once; it is not drawn again.
        if (p.parachuteY == parachuteLandingRow)
            screen.fillBox(p.parachuteX, p.parachuteY, add16(p.parachuteX, 23), add16(p.parachuteY, 40),
                           state.skyColour);
    }
}

void readPilotKeys(Game& game, int pilot) {
    Pilot& p = pilotRecord(game, pilot);
    const KeyString& key = game.state.frameKey;
    // The whole key string is compared, so an arrow never passes for a letter.
    const auto applyMatching = [&](const auto& bindings) {
        for (const KeyBinding& binding : bindings)
            if (key == *binding.key) apply(p, binding.action);
    };
    if (pilot == 1)
        applyMatching(pilot1Keys);
    else
        applyMatching(pilot2Keys);
}

void moveHelicopter(Game& game, int pilot) {
    Pilot& p = pilotRecord(game, pilot);
    switch (p.steering) {
        case 1: p.x = sub16(p.x, 1); break;
        case 2: p.x = add16(p.x, 1); break;
        case 3: p.y = sub16(p.y, 1); break;
        case 4: p.y = add16(p.y, 1); break;
        default: break;  // hovering
    }
}

void drawShieldRing(Game& game, int pilot) {
    const GameState& state = game.state;
    Pilot& p = pilotRecord(game, pilot);
    if (p.shieldTimer > 0) {
        p.shieldTimer = sub16(p.shieldTimer, 1);
        // Radius and colour change every frame; the ring lies inside the
        // helicopter's picture, so the next put covers it.
        game.screen().circle(add16(p.x, 24), add16(p.y, 13), add16(shieldRingRadius, state.frameJitter),
                             state.frameColour, shieldRingAspect);
    }
    if (p.shieldTimer < 0) p.shieldTimer = 0;
}

void clampHelicopter(Game& game, int pilot) {
    Pilot& p = pilotRecord(game, pilot);
    if (p.x < leftLimit) p.x = leftLimit;
    if (p.x > rightLimit) p.x = rightLimit;
    if (p.y < topLimit) p.y = topLimit;
    if (p.y > bottomLimit) p.y = bottomLimit;
}

}  // namespace korvalix
