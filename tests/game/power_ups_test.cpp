/*
 * Checks the one power-up that floats left across the screen: its kinds, who may take it, and how
 * it is withdrawn. updatePowerUp moves it by one column, draws it, and on a pick-up or at the left
 * edge erases it, sets the type to 0 and parks it at x 280 on a random row. The position after the
 * step is the one that counts, which floatTo allows for. Expected rows come from a copy of the
 * game's random generator, so the copy must be made just before the update that draws the number.
 */
#include "game/power_ups.hpp"

#include <gtest/gtest.h>

#include "game/game_fixture.hpp"
#include "platform/numbers.hpp"

namespace korvalix {
namespace {

using testing::TestGame;

// Puts the power-up where its step left will bring it to (x, y).
void floatTo(TestGame& t, int16_t type, int16_t x, int16_t y) {
    t.state().powerUpType = type;
    // One column further right, because updatePowerUp steps left before it tests. For a target of
    // 110 the power-up is placed at 111.
    t.state().powerUpX = static_cast<int16_t>(x + 1);
    t.state().powerUpY = y;
}

TEST(PowerUps, Effects) {
    struct Case {
        int16_t type;
        int16_t energy, shield, weapon;
    };
    const Case cases[] = {
        {1, 3500, 1500, 1},  // energy: 500 above the mission-start 3000
        {2, 3000, 2111, 1},  // shield: back to 2111 whatever was left
        {3, 3000, 1500, 2},  // weapon: one level up
    };
    for (int pilot = 1; pilot <= 2; ++pilot) {
        for (const Case& c : cases) {
            TestGame t(2);
            Pilot& p = t.pilot(pilot);
            p.shieldTimer = 1500;
            p.weaponLevel = 1;
            // In reach of this pilot alone: at pilot 2's row the point is (110, 125), below pilot
            // 1's reach, which ends before row 105. Otherwise pilot 1 would take it first.
            floatTo(t, c.type, p.x + 10, p.y + 5);
            // A copy, so drawing from it below does not advance the game's own generator. It
            // predicts the row only while the update draws no other number first.
            Rnd expected = t.game.machine.rnd;
            updatePowerUp(t.game);
            EXPECT_EQ(p.energy, c.energy) << "pilot " << pilot << " type " << c.type;
            EXPECT_EQ(p.shieldTimer, c.shield) << "pilot " << pilot << " type " << c.type;
            EXPECT_EQ(p.weaponLevel, c.weapon) << "pilot " << pilot << " type " << c.type;
            EXPECT_EQ(t.state().powerUpType, 0);
            // Even when taken, the power-up is already moved back to the right side on a new row;
            // only type 0 says that none is floating.
            EXPECT_EQ(t.state().powerUpX, 280);
            EXPECT_EQ(t.state().powerUpY, roundToInt16(expected.rnd() * 150 + 20));
            EXPECT_EQ(t.portLog, testing::effectPorts({3}));
        }
    }
}

TEST(PowerUps, EnergyStopsAtTheTopOfItsRange) {
    // A pick-up near the top of the range must not overflow into the install dialog.
    TestGame t(1);
    t.pilot(1).energy = 32500;
    floatTo(t, 1, 110, 85);
    EXPECT_NO_THROW(updatePowerUp(t.game));
    // 32500 + 500 would be 33000, beyond what int16_t holds, so the energy stops at 32767.
    EXPECT_EQ(t.pilot(1).energy, 32767);
}

TEST(PowerUps, PickUpBoxIsOpen) {
    // Pilot 1 at (100, 80): taken when 100 < x < 130 and 70 < y < 105.
    struct Case {
        int16_t x, y;
        bool taken;
    };
    // The reach is narrower than the 50 columns of the hit box but starts 10 rows above the
    // helicopter. The first two rows are the corners just inside, and the others each lie on a
    // bound.
    const Case cases[] = {
        {101, 71, true}, {129, 104, true}, {100, 90, false}, {130, 90, false},
        {110, 70, false}, {110, 105, false},
    };
    for (const Case& c : cases) {
        TestGame t(1);
        floatTo(t, 3, c.x, c.y);
        updatePowerUp(t.game);
        EXPECT_EQ(t.pilot(1).weaponLevel, c.taken ? 1 : 0) << c.x << "," << c.y;
        EXPECT_EQ(t.state().powerUpType, c.taken ? 0 : 3) << c.x << "," << c.y;
    }
}

TEST(PowerUps, WhoTakesIt) {
    struct Case {
        const char* what;
        int players;
        int16_t destroyed1, destroyed2;
        int taker;  // 0: nobody
    };
    // Pilot 1 is asked first and one power-up serves one pilot, so pilot 2 gets it only if pilot 1
    // is a wreck. In the last row pilot 1 is a wreck as well, so a pick-up could only come from
    // the pilot 2 who is not playing.
    const Case cases[] = {
        {"both in reach: pilot 1 first", 2, 0, 0, 1},
        {"pilot 1 a wreck", 2, 1, 0, 2},
        {"both wrecks", 2, 1, 1, 0},
        {"one player: pilot 2 is not there", 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        TestGame t(c.players);
        t.pilot(2).y = 80;  // both helicopters on the same spot
        t.pilot(1).destroyed = c.destroyed1;
        t.pilot(2).destroyed = c.destroyed2;
        floatTo(t, 3, 110, 85);
        updatePowerUp(t.game);
        EXPECT_EQ(t.pilot(1).weaponLevel, c.taker == 1 ? 1 : 0) << c.what;
        EXPECT_EQ(t.pilot(2).weaponLevel, c.taker == 2 ? 1 : 0) << c.what;
        EXPECT_EQ(t.state().powerUpType, c.taker ? 0 : 3) << c.what;
    }
}

TEST(PowerUps, LeavesAtTheLeftEdge) {
    // Drawn at x 5 and 4, then gone in the frame it reached 4.
    TestGame t(1);
    t.pilot(1).y = 150;
    floatTo(t, 2, 5, 40);
    updatePowerUp(t.game);
    EXPECT_EQ(t.state().powerUpType, 2);
    EXPECT_EQ(t.state().powerUpX, 5);
    // Copied after the first update, since it is the second one that reaches x 4 and draws the new
    // row.
    Rnd expected = t.game.machine.rnd;
    updatePowerUp(t.game);
    EXPECT_EQ(t.state().powerUpType, 0);
    EXPECT_EQ(t.state().powerUpX, 280);
    EXPECT_EQ(t.state().powerUpY, roundToInt16(expected.rnd() * 150 + 20));
    // Nothing of the picture may be left behind, neither from x 5 nor from x 4.
    EXPECT_EQ(testing::countColour(t.screen(), 0, 0, 319, 199, testing::colourOf(t.sprites().powerUpShield)), 0);
    // Leaving the screen is silent, unlike a pick-up, which plays effect 3.
    EXPECT_TRUE(t.portLog.empty());
}

TEST(PowerUps, PictureByKindAndTheEraseWhenTaken) {
    struct Case {
        int16_t type;
        SpriteBlock SpriteCatalogue::*picture;
    };
    const Case cases[] = {
        {1, &SpriteCatalogue::powerUpEnergy},
        {2, &SpriteCatalogue::powerUpShield},
        {3, &SpriteCatalogue::powerUpWeapon},
    };
    for (const Case& c : cases) {
        TestGame t(1);
        // Far to the right of the helicopters, so the picture is still there after the update and
        // is not erased by a pick-up.
        floatTo(t, c.type, 200, 30);
        updatePowerUp(t.game);
        EXPECT_TRUE(testing::shownAt(t.screen(), t.sprites().*c.picture, 200, 30)) << "type " << c.type;
    }
    // Taken: a 15 x 15 box wipes it.
    TestGame t(1);
    floatTo(t, 1, 110, 85);
    updatePowerUp(t.game);
    EXPECT_EQ(testing::countColour(t.screen(), 110, 85, 124, 99, 3), 15 * 15);
    // Counted over the whole screen, so a box that is too small for the picture would show here as
    // a remaining edge.
    EXPECT_EQ(testing::countColour(t.screen(), 0, 0, 319, 199, testing::colourOf(t.sprites().powerUpEnergy)), 0);
}

}  // namespace
}  // namespace korvalix
