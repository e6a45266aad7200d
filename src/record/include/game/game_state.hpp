#pragma once
// The one game record. Every field has the width and start value of the
// game's rules: at program start every number is 0 and every string empty.
#include <array>
#include <cstdint>
#include <string>

#include "platform/keyboard.hpp"

namespace korvalix {

struct MissileSlot {
    int16_t state = 0;  // 0 free, 2 in flight
    int16_t x = 0, y = 0;
};

struct Pilot {
    int16_t x = 0, y = 0;
    int16_t energy = 0;
    int16_t destroyed = 0;
    int16_t shieldTimer = 0;
    int16_t weaponLevel = 0;
    int16_t ejectState = 0;  // 0 in the helicopter, 1 ejection asked for, 2 ejected
    int16_t steering = 0;    // 0 hover, 1 left, 2 right, 3 up, 4 down
    int16_t parachuteX = 0, parachuteY = 0;
    int16_t fireRequest = 0;
    std::array<MissileSlot, 3> missiles{};
    std::string name;
};

struct HitProbe {
    int16_t x = 0, y = 0;
    int16_t damage = 0;  // for explode: the explosion's kind
};

struct SceneryObject {
    float x = 0, y = 0;
};

struct EnemyShot {
    int16_t state = 0;  // 0 idle, 1 launching, 2 in flight
    int16_t x = 0, y = 0;
};

struct EnemyGroup {
    int16_t enabled = 0;
    int16_t x = 0, y = 0;
    int16_t hitPoints = 0;
    EnemyShot shot;
    int16_t movingRight = 0;  // group 11 only
};

struct GameState {
    std::array<Pilot, 2> pilots{};
    int16_t playerCount = 0;
    int16_t score = 0;
    int16_t skyColour = 0;
    int16_t gameSpeed = 0;
    int16_t waveTimer = 0;
    int16_t waveNumber = 0;
    std::array<EnemyGroup, 20> enemyGroups{};  // index 0 is group 1
    int16_t powerUpType = 0, powerUpX = 0, powerUpY = 0;
    std::array<SceneryObject, 5> scenery{};
    HitProbe probe;
    int16_t missileIndex = 0;
    int16_t frameColour = 0;
    int16_t frameJitter = 0;
    int16_t rotorPhase = 0;
    KeyString frameKey;
    int16_t soundDisabled = 0;
    std::string sheetFileName;
    std::string baseName;
    std::string installPath;

    EnemyGroup& group(int number) { return enemyGroups[number - 1]; }
    const EnemyGroup& group(int number) const { return enemyGroups[number - 1]; }
    // Missiles 1..3 belong to pilot 1, 4..6 to pilot 2.
    Pilot& missileOwner(int missile) { return pilots[(missile - 1) / 3]; }
    MissileSlot& missile(int number) { return missileOwner(number).missiles[(number - 1) % 3]; }
};

}  // namespace korvalix
