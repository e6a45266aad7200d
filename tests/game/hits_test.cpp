#include "game/hits.hpp"

#include <gtest/gtest.h>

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
    EXPECT_EQ(t.pilot(1).energy, -25);
}

}  // namespace
}  // namespace korvalix
