#include "game/guardians.hpp"

#include "game/enemy_groups.hpp"
#include "game/game.hpp"
#include "platform/numbers.hpp"

namespace korvalix {

namespace {

using S = SpriteCatalogue;

// clang-format off
constexpr GuardianRow guardianTable[] = {
//   group  sprite          start x, y  hp
    {9,     &S::guardianA,  240, 44,    50},
    {10,    &S::guardianB,  240, 44,    50},
    {11,    &S::guardianC,  240, 44,    66},
    {20,    &S::finalBoss,  260, 80,    200},
};
// clang-format on

constexpr int guardianExplosion = 3;

// A picture placed at a fraction of the projectile's x: the BASIC of the day
// worked that out in single precision and stored it rounded, halves to even.
int16_t fractionX(int16_t shotX, float divisor) {
    float x = static_cast<float>(shotX);
    return roundToInt16(x - x / divisor);
}

// A destroyed guardian does not stream back: it is put back at the right
// edge with full hit points and switches itself off, which lets the wave
// timer run its last frames.
void retire(Game& game, EnemyGroup& group, const GuardianRow& row) {
    explodeAt(game, group.x + 6, group.y + 4, guardianExplosion);
    group.x = 270;
    group.y = roundToInt16(game.machine.rnd.rnd() * 160);
    group.hitPoints = row.hitPoints;
    group.enabled = 0;
}

void endShotAtLeftEdge(Game& game, EnemyShot& shot) {
    if (shot.x < 4) {
        game.screen().fillBox(shot.x, shot.y, shot.x + 20, shot.y + 10, game.state.skyColour);
        shot.state = 0;
    }
}

void updateGroup9(Game& game, const GuardianRow& row) {
    EnemyGroup& group = game.state.group(9);
    EnemyShot& shot = group.shot;
    Screen& screen = game.screen();
    if (group.hitPoints > 0) screen.put(group.x, group.y, game.sprites.*row.sprite);
    homeOnPilots(game, group.y, false);  // it never moves sideways
    if (group.y > 150) group.y = 150;
    probeHelicopters(game, group.x + 20, group.y + 5, 20);
    if (group.hitPoints < 1) retire(game, group, row);
    if (readyShot(game, 9, group.x, group.y + 10, true)) {
        // The second image runs ahead at seven eighths of the x and hurts nobody.
        screen.put(shot.x, shot.y, game.sprites.enemyShotA);
        screen.put(fractionX(shot.x, 8), shot.y, game.sprites.enemyShotA);
        shot.x = sub16(shot.x, 3);
        endShotAtLeftEdge(game, shot);
        probeHelicopters(game, shot.x + 10, shot.y + 4, 20);
    }
}

void updateGroup10(Game& game, const GuardianRow& row) {
    EnemyGroup& group = game.state.group(10);
    EnemyShot& shot = group.shot;
    Screen& screen = game.screen();
    if (group.hitPoints > 0) screen.put(group.x, group.y, game.sprites.*row.sprite);
    // It follows the pilots only while its projectile, where it stood at the
    // end of the last frame, is still right of x 150.
    if (shot.x > 150) homeOnPilots(game, group.y, false);
    if (group.y > 140) group.y = 140;
    probeHelicopters(game, group.x + 20, group.y + 5, 20);
    if (group.hitPoints < 1) retire(game, group, row);
    if (readyShot(game, 10, group.x, group.y + 10, true)) {
        // Two images at three quarters and seven eighths of the x; nothing at
        // the x itself, where the point that hurts is.
        screen.put(fractionX(shot.x, 4), shot.y, game.sprites.enemyShotB);
        screen.put(fractionX(shot.x, 8), shot.y, game.sprites.enemyShotB);
        shot.x = sub16(shot.x, 3);
        if (shot.x > 150) homeOnPilots(game, shot.y, false);
        endShotAtLeftEdge(game, shot);
        probeHelicopters(game, shot.x + 10, shot.y + 4, 40);
    }
}

void updateGroup11(Game& game, const GuardianRow& row) {
    EnemyGroup& group = game.state.group(11);
    if (group.hitPoints > 0) game.screen().put(group.x, group.y, game.sprites.*row.sprite);
    if (group.x > 70) homeOnPilots(game, group.y, false);
    // The patrol: two pixels a frame to the left edge, one a frame back.
    if (group.movingRight == 0) group.x = sub16(group.x, 2);
    if (group.movingRight == 1) group.x = add16(group.x, 1);
    if (group.x < 10) group.movingRight = 1;
    if (group.x > 250) group.movingRight = 0;
    if (group.y > 140) group.y = 140;
    probeHelicopters(game, group.x + 10, group.y + 10, 20);
    probeHelicopters(game, group.x + 10, group.y + 30, 20);
    if (group.hitPoints < 1) retire(game, group, row);
}

void updateFinalBoss(Game& game, const GuardianRow& row) {
    EnemyGroup& group = game.state.group(20);
    EnemyShot& shot = group.shot;
    Screen& screen = game.screen();
    // The boss follows the pilots before it is drawn, so it shows where it is now.
    homeOnPilots(game, group.y, false);
    if (group.y < 5) group.y = 5;
    if (group.y > 100) group.y = 100;
    if (group.hitPoints > 0) screen.put(group.x, group.y, game.sprites.*row.sprite);
    probeHelicopters(game, group.x + 20, group.y + 50, 50);
    if (group.hitPoints < 1) {
        // It goes down in two great explosions, one after the other.
        explodeAt(game, group.x + 6, group.y + 4, guardianExplosion);
        explodeAt(game, group.x + 6, group.y + 4, guardianExplosion);
        group.x = 250;
        group.hitPoints = row.hitPoints;
        group.enabled = 0;
    }
    if (readyShot(game, 20, group.x + 10, group.y + 5, true)) {
        screen.put(shot.x, shot.y, game.sprites.bossShot);
        screen.put(shot.x, shot.y + 30, game.sprites.bossShot);
        screen.put(shot.x, shot.y + 60, game.sprites.bossShot);
        shot.x = sub16(shot.x, 2);
        if (shot.x < 10) {
            int sky = game.state.skyColour;
            screen.fillBox(shot.x, shot.y - 5, shot.x + 20, shot.y + 20, sky);
            screen.fillBox(shot.x, shot.y + 30, shot.x + 20, shot.y + 50, sky);
            screen.fillBox(shot.x, shot.y + 65, shot.x + 20, shot.y + 90, sky);
            shot.state = 0;
        }
        probeHelicopters(game, shot.x + 10, shot.y + 5, 20);
        probeHelicopters(game, shot.x + 10, shot.y + 32, 20);
        probeHelicopters(game, shot.x + 10, shot.y + 62, 20);
    }
}

}  // namespace

const GuardianRow* guardianRow(int group) {
    for (const GuardianRow& row : guardianTable)
        if (row.group == group) return &row;
    return nullptr;
}

void updateGuardian(Game& game, int group) {
    const GuardianRow* row = guardianRow(group);
    if (!row) return;
    switch (group) {
        case 9: updateGroup9(game, *row); break;
        case 10: updateGroup10(game, *row); break;
        case 11: updateGroup11(game, *row); break;
        case 20: updateFinalBoss(game, *row); break;
        default: break;
    }
}

}  // namespace korvalix
