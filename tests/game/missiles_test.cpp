/*
 * Checks the missiles from the fire request to their removal. launchMissile turns a pilot's
 * request into a flying slot, and flyMissile then moves it, tests it for hits through the shared
 * probe, draws it and frees it on a hit or past the right edge. Slots are numbered 1 to 6 across
 * both pilots, 1 to 3 for pilot 1 and 4 to 6 for pilot 2, and a slot's state is 0 when free and 2
 * in flight. The order of calls counts, because a launch only places the missile and the first
 * step already moves it by 4.
 */
#include "game/missiles.hpp"

#include <gtest/gtest.h>

#include "game/game_fixture.hpp"

namespace korvalix {
namespace {

using testing::colourOf;
using testing::TestGame;

TEST(Missiles, VolleyRule) {
    // Slot states before the request (first, second, third) and the slot it launches (0: none).
    struct Case {
        int16_t first, second, third;
        int launched;
    };
    // Slot 2 needs slot 1 in flight, slot 3 needs slot 2 in flight, and slot 1 starts only when
    // all three are free. That is why 0, 2, 0 launches the third and 0, 0, 2 launches none.
    const Case cases[] = {
        {0, 0, 0, 1},  // a new volley
        {2, 0, 0, 2},  // the second while the first flies
        {2, 2, 0, 3},  // the third while the second flies
        {0, 2, 0, 3},
        {2, 0, 2, 2},
        {2, 2, 2, 0},  // all in flight
        {0, 0, 2, 0},  // the first is free but the third still flies: the request is lost
        {0, 2, 2, 0},
    };
    for (int pilot = 1; pilot <= 2; ++pilot) {
        for (const Case& c : cases) {
            TestGame t(2);
            Pilot& p = t.pilot(pilot);
            p.x = 250;
            p.y = 160;
            p.fireRequest = 1;
            const int16_t before[3] = {c.first, c.second, c.third};
            // Position 7, 7 is a mark: a slot that was not launched must still hold it afterwards.
            for (int slot = 0; slot < 3; ++slot) p.missiles[slot] = {before[slot], 7, 7};
            launchMissile(t.game, pilot);
            for (int slot = 0; slot < 3; ++slot) {
                const MissileSlot& m = p.missiles[slot];
                const bool launched = c.launched == slot + 1;
                EXPECT_EQ(m.state, launched ? 2 : before[slot]) << "pilot " << pilot << " case " << c.first
                                                                 << c.second << c.third << " slot " << slot + 1;
                // The missile starts 15 columns and 16 rows from the helicopter's corner: 250 + 15
                // and 160 + 16.
                EXPECT_EQ(m.x, launched ? 265 : 7);
                EXPECT_EQ(m.y, launched ? 176 : 7);
            }
            EXPECT_EQ(p.fireRequest, 0) << "the request is cleared whatever happened";
            // The launch effect reaches the ports only when a missile really leaves. A lost
            // request is silent.
            EXPECT_EQ(t.portLog, c.launched ? testing::effectPorts({1}) : std::vector<PortAccess>{});
            EXPECT_EQ(t.pilot(3 - pilot).missiles[0].state, 0) << "the other pilot's slots are not touched";
        }
    }
}

TEST(Missiles, NoRequestNoLaunch) {
    TestGame t(1);
    launchMissile(t.game, 1);
    EXPECT_EQ(t.missile(1).state, 0);
}

TEST(Missiles, HeldFireLaunchesAVolleyOneByOne) {
    TestGame t(1);
    for (int frame = 1; frame <= 4; ++frame) {
        // Set anew each frame, as a held key would do, because launchMissile clears it every time.
        t.pilot(1).fireRequest = 1;
        launchMissile(t.game, 1);
        for (int m = 1; m <= 3; ++m) flyMissile(t.game, m);
        // Frame 1 has one missile in flight, frame 2 two and frame 3 three; the request of frame 4
        // finds no free slot. The first is only at 131 by then, far from the edge, so no slot
        // becomes free in between.
        for (int m = 1; m <= 3; ++m) EXPECT_EQ(t.missile(m).state, m <= frame ? 2 : 0) << "frame " << frame;
    }
}

TEST(Missiles, FlightFromTheRightLimitToItsRemoval) {
    // Launched at 265, first drawn at 269, drawn at 297 once more and removed there.
    TestGame t(1);
    t.missile(1) = {2, 265, 100};
    std::vector<int> drawnAt;
    // Ends only when flyMissile frees the slot. Steps of 4 give 269, 273 and so on up to 297,
    // which makes 8 positions.
    while (t.missile(1).state == 2) {
        flyMissile(t.game, 1);
        drawnAt.push_back(t.missile(1).x);
    }
    EXPECT_EQ(drawnAt.front(), 269);
    EXPECT_EQ(drawnAt.back(), 297);
    EXPECT_EQ(drawnAt.size(), 8u);
    flyMissile(t.game, 1);
    EXPECT_EQ(t.missile(1).x, 297) << "a free slot does not fly";
}

TEST(Missiles, TestedOnTheFrameItLeaves) {
    // The step that removes the missile still tests it, and a hit there scores.
    TestGame t(1);
    EnemyGroup& group = t.state().group(3);
    group = {1, 260, 100, 4, {}, 0};
    // The step goes from 293 to 297, where the missile is removed. That is 37 columns and 2 rows
    // from the group's corner, inside its box.
    t.missile(1) = {2, 293, 102};
    flyMissile(t.game, 1);
    EXPECT_EQ(t.missile(1).state, 0);
    EXPECT_EQ(group.hitPoints, 3);
    EXPECT_EQ(t.state().score, 1);
}

TEST(Missiles, DamageByWeaponLevel) {
    struct Case {
        int16_t weaponLevel, damage;
    };
    // Damage is the weapon level plus 1 and stops at 3, so level 5 does no more than level 2.
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{2, 3}, Case{5, 3}}) {
        TestGame t(2);
        t.pilot(2).weaponLevel = c.weaponLevel;
        // Slot 5 is pilot 2's second missile, so the damage has to come from pilot 2's weapon
        // level. The step to x 44 comes before the test, and the probe shows the new position.
        t.missile(5) = {2, 40, 60};
        t.state().group(1) = {1, 30, 50, 10, {}, 0};
        flyMissile(t.game, 5);
        EXPECT_EQ(t.state().probe.x, 44);
        EXPECT_EQ(t.state().probe.y, 60);
        EXPECT_EQ(t.state().probe.damage, c.damage) << "weapon level " << c.weaponLevel;
        EXPECT_EQ(t.state().missileIndex, 5);
        EXPECT_EQ(t.state().group(1).hitPoints, 10 - c.damage);
        EXPECT_EQ(t.missile(5).state, 0);
    }
}

TEST(Missiles, OneMissileInSeveralBoxesScoresOnce) {
    TestGame t(1);
    // After its step the missile is at (130, 76), which is +10, +6 from group 2, +20, +16 from
    // group 12 and +30, +56 from group 20. Each lies within that group's depth of 25, 50 or 80, so
    // the first hit must not end the search.
    t.state().group(2) = {1, 120, 70, 5, {}, 0};
    t.state().group(12) = {1, 110, 60, 10, {}, 0};
    t.state().group(20) = {1, 100, 20, 1, {}, 0};
    t.state().score = 10;
    t.missile(3) = {2, 126, 76};
    flyMissile(t.game, 3);
    EXPECT_EQ(t.state().group(2).hitPoints, 4);
    EXPECT_EQ(t.state().group(12).hitPoints, 9);
    EXPECT_EQ(t.state().group(20).hitPoints, 0) << "below 1 is left to the group's own update";
    // Three groups are hit but the score rises by 1, since it counts missiles that hit and not
    // groups.
    EXPECT_EQ(t.state().score, 11);
    EXPECT_EQ(t.missile(3).state, 0);
}

TEST(Missiles, TwoPlayersHitOneGroupInOneFrame) {
    // Pilot 1's missiles fly first, so its damage comes off first; each hit scores.
    TestGame t(2);
    t.pilot(1).weaponLevel = 0;
    t.pilot(2).weaponLevel = 3;
    t.state().group(7) = {1, 150, 90, 4, {}, 0};
    t.missile(1) = {2, 156, 95};
    // Steps to (170, 100), inside the same box as the first missile. Level 3 gives a damage of 3,
    // which takes the remaining 3 hit points to 0.
    t.missile(4) = {2, 166, 100};
    for (int m = 1; m <= 3; ++m) flyMissile(t.game, m);
    EXPECT_EQ(t.state().group(7).hitPoints, 3);
    for (int m = 4; m <= 6; ++m) flyMissile(t.game, m);
    EXPECT_EQ(t.state().group(7).hitPoints, 0);
    EXPECT_EQ(t.state().score, 2);
    EXPECT_EQ(t.missile(1).state, 0);
    EXPECT_EQ(t.missile(4).state, 0);
}

TEST(Missiles, ScoreStopsAtTheTopOfItsRange) {
    // A hit at the highest score must not overflow: that would end the game in
    // the install dialog.
    TestGame t(1);
    t.state().score = 32767;
    t.state().group(1) = {1, 120, 70, 5, {}, 0};
    t.missile(1) = {2, 126, 76};
    EXPECT_NO_THROW(flyMissile(t.game, 1));
    EXPECT_EQ(t.state().score, 32767);
    // The hit is otherwise handled in full: the missile is used up although the score cannot rise.
    EXPECT_EQ(t.missile(1).state, 0);
}

TEST(Missiles, PictureAndFlickeringTip) {
    struct Case {
        int16_t weaponLevel;
        SpriteBlock SpriteCatalogue::*picture;
    };
    const Case cases[] = {
        {0, &SpriteCatalogue::missileLevel0},
        {1, &SpriteCatalogue::missileLevel1},
        {2, &SpriteCatalogue::missileLevel2},
        {5, &SpriteCatalogue::missileLevel2},
    };
    for (const Case& c : cases) {
        TestGame t(1);
        t.pilot(1).weaponLevel = c.weaponLevel;
        t.state().frameColour = 201;
        t.missile(2) = {2, 96, 60};
        flyMissile(t.game, 2);
        const SpriteBlock& picture = t.sprites().*c.picture;
        EXPECT_TRUE(testing::shownAt(t.screen(), picture, 100, 60)) << "weapon level " << c.weaponLevel;
        // The tip is a 3 x 3 square in this frame's colour, 4 columns and 3 rows from the
        // missile's corner. It has to be drawn after the picture, which would cover it.
        EXPECT_EQ(testing::countColour(t.screen(), 104, 63, 106, 65, 201), 9) << "weapon level " << c.weaponLevel;
        // The picture is 19 x 8, so 152 pixels less the 9 of the tip keep its own colour.
        EXPECT_EQ(testing::countColour(t.screen(), 100, 60, 118, 67, colourOf(picture)), 19 * 8 - 9);
    }
}

TEST(Missiles, RemovedPastTheRightEdgeAndOnAHit) {
    // The last picture is wiped by a box from the missile's corner, a hit by
    // a smaller box around it.
    TestGame t(1);
    t.state().frameColour = 201;
    t.missile(1) = {2, 293, 100};
    flyMissile(t.game, 1);
    // The missile steps to 297 and is wiped there by a box of 16 x 9 from its corner. The tip at
    // columns 301 to 303 falls inside it.
    EXPECT_EQ(testing::countColour(t.screen(), 297, 100, 312, 108, 3), 16 * 9);

    t.state().group(5) = {1, 50, 40, 1, {}, 0};
    t.missile(2) = {2, 56, 45};
    flyMissile(t.game, 2);
    // Hit at (60, 45), so this box starts 2 columns and 2 rows before the corner and covers 11 x
    // 8. It reaches just far enough to include the tip's last row, 50.
    EXPECT_EQ(testing::countColour(t.screen(), 58, 43, 68, 50, 3), 11 * 8);
    EXPECT_EQ(testing::countColour(t.screen(), 0, 0, 319, 199, 201), 0) << "the tip is gone too";
}

}  // namespace
}  // namespace korvalix
