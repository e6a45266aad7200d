#pragma once
// A game in mid-mission for the enemy tests: graphics mode, a day sky, every
// sprite a plain block of its own colour and of its catalogue size, and the
// pilots parked far left of every enemy point so they take no damage unless
// a test puts them somewhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "game/enemy_groups.hpp"
#include "game/game.hpp"
#include "platform/numbers.hpp"
#include "support/scratch_drive.hpp"

namespace korvalix::testing {

inline void solidSprite(SpriteBlock& block, int width, int height, uint8_t colour) {
    block.width = width;
    block.height = height;
    block.pixels.assign(static_cast<std::size_t>(width) * height, colour);
    block.capacityWords = 0;
}

class EnemyFixture : public ::testing::Test {
protected:
    static constexpr int sky = 3;
    static constexpr int parkedX = -200;  // no enemy point lies this far left

    // Colours of the test sprites, one each, none of them the sky or the disc colour.
    static constexpr uint8_t enemyAColour = 101, enemyBColour = 102, enemyCColour = 103, enemyDColour = 104;
    static constexpr uint8_t enemyEColour = 105, enemyFColour = 106, enemyGColour = 107, enemyHColour = 108;
    static constexpr uint8_t enemyIColour = 109, shotAColour = 110, shotBColour = 111, shotCColour = 112;
    static constexpr uint8_t bossShotColour = 113, guardianAColour = 114, guardianBColour = 115;
    static constexpr uint8_t guardianCColour = 116, bossColour = 117, explosionAColour = 118;
    static constexpr uint8_t explosionBColour = 119;
    static constexpr uint8_t discColour = 234;

    Game game;
    GameState& state = game.state;
    Screen& screen = game.screen();

    explicit EnemyFixture(std::filesystem::path drive = KORVALIX_TEST_DRIVE) : game(std::move(drive)) {
        screen.setMode(ScreenMode::graphics);
        state.skyColour = sky;
        state.playerCount = 1;
        state.soundDisabled = 1;
        screen.setView(1, 1, 319, 199, sky, sky);
        for (Pilot& pilot : state.pilots) {
            pilot.x = parkedX;
            pilot.y = 80;
            pilot.energy = 3000;
        }
        SpriteCatalogue& s = game.sprites;
        solidSprite(s.enemyA, 45, 22, enemyAColour);
        solidSprite(s.enemyB, 45, 27, enemyBColour);
        solidSprite(s.enemyC, 39, 22, enemyCColour);
        solidSprite(s.enemyD, 39, 24, enemyDColour);
        solidSprite(s.enemyE, 25, 46, enemyEColour);
        solidSprite(s.enemyF, 23, 46, enemyFColour);
        solidSprite(s.enemyG, 30, 21, enemyGColour);
        solidSprite(s.enemyH, 29, 23, enemyHColour);
        solidSprite(s.enemyI, 25, 47, enemyIColour);
        solidSprite(s.enemyShotA, 17, 9, shotAColour);
        solidSprite(s.enemyShotB, 17, 11, shotBColour);
        solidSprite(s.enemyShotC, 19, 19, shotCColour);
        solidSprite(s.bossShot, 20, 19, bossShotColour);
        solidSprite(s.guardianA, 35, 44, guardianAColour);
        solidSprite(s.guardianB, 40, 43, guardianBColour);
        solidSprite(s.guardianC, 49, 49, guardianCColour);
        solidSprite(s.finalBoss, 33, 91, bossColour);
        solidSprite(s.explosionA, 40, 23, explosionAColour);
        solidSprite(s.explosionB, 40, 26, explosionBColour);
        // What the rest of a frame draws, so that whole frames run too.
        solidSprite(s.heliIntact, 49, 25, 120);
        solidSprite(s.heliDamaged, 49, 25, 121);
        solidSprite(s.heliCritical, 49, 24, 122);
        solidSprite(s.parachute, 25, 40, 123);
        solidSprite(s.sceneryLarge, 49, 25, 124);
        solidSprite(s.scenerySmall, 31, 19, 125);
        solidSprite(s.missileLevel0, 19, 9, 126);
        solidSprite(s.missileLevel1, 19, 9, 127);
        solidSprite(s.missileLevel2, 19, 8, 128);
        solidSprite(s.powerUpEnergy, 10, 15, 129);
        solidSprite(s.powerUpShield, 10, 15, 130);
        solidSprite(s.powerUpWeapon, 10, 15, 131);
    }

    // One group alone, at a place, with its hit points and an idle projectile.
    EnemyGroup& only(int number, int x, int y, int hitPoints) {
        for (EnemyGroup& group : state.enemyGroups) group.enabled = 0;
        EnemyGroup& group = state.group(number);
        group.enabled = 1;
        group.x = int16(x);
        group.y = int16(y);
        group.hitPoints = int16(hitPoints);
        group.shot = {};
        return group;
    }

    // The height the next rebirth will draw, without disturbing the generator.
    int16_t nextRandom(float span) const {
        Rnd copy = game.machine.rnd;
        return roundToInt16(copy.rnd() * span);
    }

    // Puts a pilot's open hit box around a point, with room on every side.
    void pilotAround(int pilot, int x, int y) {
        state.pilots[pilot - 1].x = int16(x - 25);
        state.pilots[pilot - 1].y = int16(y - 12);
    }

    int energy(int pilot) const { return state.pilots[pilot - 1].energy; }
    int pixel(int x, int y) const { return screen.pixel(x, y); }
};

}  // namespace korvalix::testing
