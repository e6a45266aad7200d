#pragma once
// The 31 sprites cut from the mission's sheet, each with its fixed storage.
#include <string_view>

#include "platform/screen.hpp"

namespace korvalix {

struct Machine;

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

// Where a sprite sits on every sheet (corners inclusive) and the storage it
// was given, in 16-bit words: two of size, then its pixels two to a word.
struct SpriteRectangle {
    SpriteBlock SpriteCatalogue::*block;
    int x1, y1, x2, y2;
    int capacityWords;
};

// The catalogue in capture order. Some rectangles overlap: the shared pixels
// belong to both sprites.
inline constexpr SpriteRectangle spriteRectangles[31] = {
    {&SpriteCatalogue::heliIntact,    1,   1,   49,  25,  1226},
    {&SpriteCatalogue::heliDamaged,   1,   51,  49,  75,  1226},
    {&SpriteCatalogue::heliCritical,  1,   76,  49,  99,  1226},
    {&SpriteCatalogue::parachute,     1,   101, 25,  140, 701},
    {&SpriteCatalogue::sceneryLarge,  51,  1,   99,  25,  651},
    {&SpriteCatalogue::scenerySmall,  60,  27,  90,  45,  301},
    {&SpriteCatalogue::missileLevel0, 0,   40,  18,  48,  88},
    {&SpriteCatalogue::missileLevel1, 0,   32,  18,  40,  101},
    {&SpriteCatalogue::missileLevel2, 0,   25,  18,  32,  101},
    {&SpriteCatalogue::enemyShotA,    33,  40,  49,  48,  101},
    {&SpriteCatalogue::enemyShotB,    20,  37,  36,  47,  101},
    {&SpriteCatalogue::enemyShotC,    181, 52,  199, 70,  201},
    {&SpriteCatalogue::bossShot,      251, 180, 270, 198, 301},
    {&SpriteCatalogue::enemyA,        103, 1,   147, 22,  1001},
    {&SpriteCatalogue::enemyB,        103, 23,  147, 49,  1501},
    {&SpriteCatalogue::enemyC,        152, 1,   190, 22,  1001},
    {&SpriteCatalogue::enemyD,        152, 25,  190, 48,  1001},
    {&SpriteCatalogue::enemyE,        101, 52,  125, 97,  1001},
    {&SpriteCatalogue::enemyF,        127, 52,  149, 97,  1001},
    {&SpriteCatalogue::enemyG,        151, 78,  180, 98,  1001},
    {&SpriteCatalogue::enemyH,        151, 52,  179, 74,  701},
    {&SpriteCatalogue::enemyI,        51,  102, 75,  148, 1001},
    {&SpriteCatalogue::guardianA,     215, 2,   249, 45,  2001},
    {&SpriteCatalogue::guardianB,     210, 51,  249, 93,  2001},
    {&SpriteCatalogue::guardianC,     251, 51,  299, 99,  2001},
    {&SpriteCatalogue::finalBoss,     265, 105, 297, 195, 2001},
    {&SpriteCatalogue::explosionA,    254, 1,   293, 23,  801},
    {&SpriteCatalogue::explosionB,    254, 24,  293, 49,  801},
    {&SpriteCatalogue::powerUpEnergy, 52,  54,  61,  68,  81},
    {&SpriteCatalogue::powerUpShield, 68,  54,  77,  68,  81},
    {&SpriteCatalogue::powerUpWeapon, 84,  54,  93,  68,  81},
};

// Shows the sheet (a picture file in the current directory) and cuts the
// 31 sprites out of it into `sprites`. The sheet stays on the screen with
// its palette in force.
void captureSprites(Machine& machine, std::string_view sheet, SpriteCatalogue& sprites);

}  // namespace korvalix
