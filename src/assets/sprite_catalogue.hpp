#pragma once
// The 31 sprites cut from the mission's sheet, each with its fixed storage.
#include "platform/screen.hpp"

namespace korvalix {

struct Game;

struct SpriteCatalogue {
    SpriteBlock heliIntact, heliDamaged, heliCritical, parachute;
    SpriteBlock sceneryLarge, scenerySmall;
    SpriteBlock missileLevel0, missileLevel1, missileLevel2;
    SpriteBlock enemyShotA, enemyShotB, enemyShotC, bossShot;
    SpriteBlock enemyA, enemyB, enemyC, enemyD, enemyE, enemyF, enemyG, enemyH, enemyI;
    SpriteBlock guardianA, guardianB, guardianC, finalBoss;
    SpriteBlock explosionA, explosionB;
    SpriteBlock powerUpEnergy, powerUpShield, powerUpWeapon;
};

// Shows the sheet named by sheetFileName and cuts the 31 sprites out of it.
void captureSprites(Game& game);

}  // namespace korvalix
