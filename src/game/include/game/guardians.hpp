#pragma once
// The three guardians that close missions 2, 3 and 4 (groups 9, 10, 11) and
// the final boss of mission 5 (group 20): single big enemies that do not come
// back once destroyed.
#include <cstdint>

#include "assets/sprite_catalogue.hpp"

namespace korvalix {
struct Game;

struct GuardianRow {
    int group;
    SpriteBlock SpriteCatalogue::*sprite;
    int16_t startX, startY;
    int16_t hitPoints;  // at the mission start and again once destroyed
};

// The row of group 9, 10, 11 or 20; nullptr for an ordinary group.
const GuardianRow* guardianRow(int group);

// One frame of an enabled guardian or of the boss.
void updateGuardian(Game& game, int group);

}  // namespace korvalix
