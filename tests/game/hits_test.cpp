/*
 * Checks how a single point of damage, the shared probe, is tested against the helicopters and
 * against the enemy groups. The caller puts position and damage into the probe, then calls
 * hitHelicopters or hitEnemies, which take energy or hit points off whatever the point lies in.
 * For enemies missileIndex must also name the missile behind the probe, because a hit frees that
 * slot and adds to the score.
 */
#include "game/hits.hpp"

#include <gtest/gtest.h>

#include <string>

#include "game/game_fixture.hpp"

namespace korvalix {
namespace {

using testing::TestGame;

TEST(Hits, HelicopterHitBoxIsOpen) {
    // Pilot 1 at (100, 80): the box is 100 < x < 150, 80 < y < 105.
    struct Case {
        int16_t x, y;
        bool hurts;
    };
    const Case cases[] = {
        {101, 81, true},  {149, 104, true}, {100, 90, false}, {150, 90, false},
        {120, 80, false}, {120, 105, false}, {120, 92, true},
    };
    for (const Case& c : cases) {
        TestGame t(1);
        // The probe holds x, y and damage. A hit takes 15 from the starting 3000, which leaves
        // 2985.
        t.state().probe = {c.x, c.y, 15};
        hitHelicopters(t.game);
        EXPECT_EQ(t.pilot(1).energy, c.hurts ? 2985 : 3000) << c.x << "," << c.y;
    }
}

TEST(Hits, WhoTakesDamage) {
    // Both helicopters overlap the point; a shield, a wreck and the absent
    // pilot 2 of a one-player game take nothing.
    struct Case {
        const char* what;
        int players;
        int16_t shield1, destroyed1, shield2, destroyed2;
        int16_t energy1, energy2;
    };
    // A shield protects only while its timer is above 0, so -1 counts as spent. The first row also
    // shows that one probe is not used up by the first helicopter it hurts: both drop by 10.
    const Case cases[] = {
        {"two players, both hit", 2, 0, 0, 0, 0, 2990, 2990},
        {"one player", 1, 0, 0, 0, 0, 2990, 3000},
        {"pilot 1 shielded", 2, 1, 0, 0, 0, 3000, 2990},
        {"pilot 2 shielded", 2, 0, 0, 2111, 0, 2990, 3000},
        {"pilot 1 destroyed", 2, 0, 1, 0, 0, 3000, 2990},
        {"pilot 2 destroyed", 2, 0, 0, 0, 1, 2990, 3000},
        {"spent shield", 2, -1, 0, 0, 0, 2990, 2990},
    };
    for (const Case& c : cases) {
        TestGame t(c.players);
        // Moves pilot 2 from row 120 onto pilot 1's spot, so the point (120, 90) lies in both
        // boxes.
        t.pilot(2).y = 80;
        t.pilot(1).shieldTimer = c.shield1;
        t.pilot(1).destroyed = c.destroyed1;
        t.pilot(2).shieldTimer = c.shield2;
        t.pilot(2).destroyed = c.destroyed2;
        t.state().probe = {120, 90, 10};
        hitHelicopters(t.game);
        EXPECT_EQ(t.pilot(1).energy, c.energy1) << c.what;
        EXPECT_EQ(t.pilot(2).energy, c.energy2) << c.what;
    }
}

TEST(Hits, EnergyHasNoLowerLimit) {
    TestGame t(1);
    t.pilot(1).energy = 5;
    t.state().probe = {120, 90, 30};
    hitHelicopters(t.game);
    // 5 - 30 is stored as -25, not raised to 0. Code that reads energy must therefore test for
    // less than 1 rather than for exactly 0; updateHelicopter is tested with such a negative
    // value.
    EXPECT_EQ(t.pilot(1).energy, -25);
}

TEST(Hits, EnemyHitBoxEdges) {
    // Every bound is open; the depth below the corner is 25, 50 or 80 by group.
    struct Case {
        int group;
        int16_t dx, dy;
        bool hits;
    };
    // Across, the box is 0 < dx < 50 for each group tested; down, it starts above the corner with
    // dy > -5. Groups 8 and 9 and groups 19 and 20 are the neighbours where the depth changes, so
    // dy 25 misses group 8 while dy 49 still hits group 9.
    const Case cases[] = {
        {1, 1, 0, true},    {1, 0, 0, false},   {1, 49, 0, true},   {1, 50, 0, false},
        {1, 1, -4, true},   {1, 1, -5, false},  {1, 1, 24, true},   {1, 1, 25, false},
        {8, 25, 24, true},  {8, 25, 25, false}, {9, 25, 49, true},  {9, 25, 50, false},
        {19, 25, 49, true}, {19, 25, 50, false}, {19, 25, -5, false}, {20, 25, 79, true},
        {20, 25, 80, false}, {20, 50, 10, false}, {20, 1, -4, true},
    };
    for (const Case& c : cases) {
        TestGame t(1);
        // The first four values are enabled, x, y and hit points.
        t.state().group(c.group) = {1, 120, 70, 5, {}, 0};
        // The sums are of type int, and braces do not allow narrowing to int16_t without the cast.
        t.missile(2) = {2, static_cast<int16_t>(120 + c.dx), static_cast<int16_t>(70 + c.dy)};
        t.state().probe = {t.missile(2).x, t.missile(2).y, 1};
        // Tells hitEnemies which slot to free. With another index the wrong missile would vanish
        // and this one would fly on.
        t.state().missileIndex = 2;
        hitEnemies(t.game);
        const std::string what = "group " + std::to_string(c.group) + " at +" + std::to_string(c.dx) + ",+" +
                                 std::to_string(c.dy);
        EXPECT_EQ(t.state().group(c.group).hitPoints, c.hits ? 4 : 5) << what;
        EXPECT_EQ(t.state().score, c.hits ? 1 : 0) << what;
        EXPECT_EQ(t.missile(2).state, c.hits ? 0 : 2) << what;
    }
}

TEST(Hits, OnlyEnabledGroupsAreHit) {
    TestGame t(1);
    // Only the value 1 makes a group a target. The point is 10 columns and 5 rows from the corner,
    // well inside the box, so nothing but the enabled value can prevent the hit.
    for (int16_t enabled : {0, 2}) {
        t.state().group(4) = {enabled, 120, 70, 5, {}, 0};
        t.missile(1) = {2, 130, 75};
        t.state().probe = {130, 75, 1};
        t.state().missileIndex = 1;
        hitEnemies(t.game);
        EXPECT_EQ(t.state().group(4).hitPoints, 5) << "enabled " << enabled;
        EXPECT_EQ(t.missile(1).state, 2);
    }
}

}  // namespace
}  // namespace korvalix
