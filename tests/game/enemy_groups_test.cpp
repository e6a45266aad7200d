// The streaming enemies: their step, rebirth, contact, destruction and homing.
#include "enemy_fixture.hpp"

namespace korvalix::testing {
namespace {

using EnemyGroups = EnemyFixture;

TEST_F(EnemyGroups, MissionStartWritesPositionsAndHitPointsOnly) {
    EnemyGroup& group3 = state.group(3);
    // These values differ from what a reset would leave if it cleared the groups, so finding them
    // again afterwards proves it skipped flags, shots and group 11's direction.
    group3.enabled = 1;
    group3.shot = {2, 77, 66};
    state.group(11).movingRight = 1;
    state.group(11).enabled = 0;
    resetEnemyGroups(game);

    EXPECT_EQ(group3.x, 260);
    EXPECT_EQ(group3.y, 150);
    EXPECT_EQ(group3.hitPoints, 1);
    EXPECT_EQ(group3.enabled, 1);  // the waves own the flags
    EXPECT_EQ(group3.shot.state, 2);
    EXPECT_EQ(group3.shot.x, 77);
    EXPECT_EQ(group3.shot.y, 66);
    EXPECT_EQ(state.group(11).movingRight, 1);
    // Groups 5, 11 and 20 start with places or hit points of their own, so one shared set of start
    // values would fail here.
    EXPECT_EQ(state.group(5).x, 210);
    EXPECT_EQ(state.group(5).y, 105);
    EXPECT_EQ(state.group(20).x, 260);
    EXPECT_EQ(state.group(20).hitPoints, 200);
    EXPECT_EQ(state.group(11).hitPoints, 66);
}

// The group has no hit points left, which would send an enabled group through its destruction. The
// cleared flag has to stop it before stepping, drawing, probing or exploding.
TEST_F(EnemyGroups, DisabledGroupDoesNothing) {
    EnemyGroup& group = only(3, 100, 60, 0);
    group.shot = {2, 50, 40};
    group.enabled = 0;
    // (119, 65) is where the contact point would land if the group stepped: 100 - 1 + 20 and 60 +
    // 5.
    pilotAround(1, 119, 65);
    updateEnemyGroups(game);
    EXPECT_EQ(group.x, 100);
    EXPECT_EQ(group.hitPoints, 0);
    EXPECT_EQ(group.shot.x, 50);
    EXPECT_EQ(energy(1), 3000);
    EXPECT_EQ(pixel(100, 60), sky);
}

TEST_F(EnemyGroups, EnemyStepsLeftAndIsDrawnWhereItWas) {
    EnemyGroup& group = only(1, 100, 60, 4);
    pilotAround(1, 99 + 20, 60 + 5);
    updateEnemyGroups(game);
    EXPECT_EQ(group.x, 99);
    EXPECT_EQ(group.y, 60);
    EXPECT_EQ(pixel(100, 60), enemyAColour);
    // Enemy A is 45 by 22, so a picture put at (100, 60) has its last pixel at (144, 81). With
    // column 99 still sky, the picture was drawn at the old x although the group already stands at
    // 99.
    EXPECT_EQ(pixel(144, 81), enemyAColour);
    EXPECT_EQ(pixel(99, 60), sky);
    EXPECT_EQ(energy(1), 2990);  // contact at (x + 20, y + 5) after the step
}

TEST_F(EnemyGroups, EnemyReachingXThreeIsErasedAndRebornWithItsProbeThere) {
    EnemyGroup& group = only(1, 4, 50, 4);
    // Taken before the update because the helicopter must wait at the height the group is about to
    // draw. The step from 4 to 3 triggers the rebirth, and the contact point is then worked out
    // from the new place, so it hurts at x 290.
    const int16_t newY = nextRandom(160);
    pilotAround(1, 270 + 20, newY + 5);
    updateEnemyGroups(game);

    EXPECT_EQ(group.x, 270);
    EXPECT_EQ(group.y, newY);
    EXPECT_EQ(group.hitPoints, 4);
    EXPECT_EQ(energy(1), 2990);
    // Drawn at x 4 once more, then the group's box (3, 50)-(38, 65) erased:
    // smaller than the picture, whose right and lower edges stay.
    EXPECT_EQ(pixel(4, 50), sky);
    EXPECT_EQ(pixel(38, 65), sky);
    // The picture put at (4, 50) reaches (48, 71), so column 39 and row 66 are the first ones
    // outside the erased box.
    EXPECT_EQ(pixel(39, 50), enemyAColour);
    EXPECT_EQ(pixel(4, 66), enemyAColour);
}

// Other groups draw a random height when they are reborn; these two keep theirs. Their new x tells
// the two ways apart: 280 after leaving on the left, 270 after being destroyed. Hit points return
// to 5 either way.
TEST_F(EnemyGroups, GroupsFourteenAndFifteenComeBackAtTheirHeight) {
    struct Case {
        int group, x, y, hitPoints, rebornX;
    };
    const Case cases[] = {
        {14, 4, 2, 5, 280},    // past the left edge
        {15, 4, 170, 5, 280},  //
        {14, 100, 2, 0, 270},  // destroyed
        {15, 100, 170, 0, 270},
    };
    for (const Case& c : cases) {
        EnemyGroup& group = only(c.group, c.x, c.y, c.hitPoints);
        group.shot = {2, 300, 100};  // a ball in flight, out of the way
        updateEnemyGroups(game);
        EXPECT_EQ(group.x, c.rebornX) << "group " << c.group << " from x " << c.x;
        EXPECT_EQ(group.y, c.y) << "group " << c.group << " from x " << c.x;
        EXPECT_EQ(group.hitPoints, 5) << "group " << c.group << " from x " << c.x;
    }
}

TEST_F(EnemyGroups, DestroyedEnemyIsNotDrawnMovesProbesOnceExplodesAndIsReborn) {
    // A picture wider than the explosion's erase box shows whether it was put.
    solidSprite(game.sprites.enemyA, 70, 8, enemyAColour);
    // With 0 hit points the enemy still steps to 99 and its contact point still hurts once, at
    // (119, 65), before it explodes.
    EnemyGroup& group = only(1, 100, 60, 0);
    pilotAround(1, 99 + 20, 60 + 5);
    const int16_t newY = nextRandom(160);
    updateEnemyGroups(game);

    // At 70 pixels wide, the picture would cover columns 100 to 169. The wipe around an explosion
    // at x 105 ends at column 155, so column 165 would still show the picture had it been put.
    EXPECT_NE(pixel(165, 60), enemyAColour);
    EXPECT_EQ(energy(1), 2990);
    // The explosion went off at the moved place: (x + 6, y + ey), kind 1.
    EXPECT_EQ(state.probe.x, 99 + 6);
    EXPECT_EQ(state.probe.y, 60 + 4);
    // The probe's third field carries the damage for a contact point but the kind for an
    // explosion, so 1 means kind 1 here.
    EXPECT_EQ(state.probe.damage, 1);
    EXPECT_EQ(group.x, 270);
    EXPECT_EQ(group.y, newY);
    EXPECT_EQ(group.hitPoints, 4);
}

TEST_F(EnemyGroups, ExplosionAtXTwoHundredSixtyOrMoreOnlyErases) {
    struct Case {
        int startX;
        int explosionX;
        bool holdsThePicture;
    };
    // The step left and the offset of 6 give the explosion's x: 254 - 1 + 6 is 259, the last
    // column with a picture, and 255 leads to 260.
    for (const Case c : {Case{254, 259, true}, Case{255, 260, false}}) {
        only(1, c.startX, 60, 0);
        // A colour other than the sky makes the edges of the wiped box visible.
        screen.fillBox(200, 20, 319, 140, 77);
        const auto before = game.machine.clock.now();
        updateEnemyGroups(game);
        const auto took = game.machine.clock.now() - before;
        EXPECT_EQ(state.probe.x, c.explosionX);
        // 200 puts of the picture freeze play; an erase box alone costs little.
        if (c.holdsThePicture) {
            EXPECT_GT(took, 200 * cost::putCall) << "explosion at " << c.explosionX;
            // With the picture, the wiped box begins 10 columns left of and 20 rows above the
            // explosion's point, whose y is 60 + 4.
            EXPECT_EQ(pixel(c.explosionX - 10, 64 - 20), sky);
        } else {
            EXPECT_LT(took, 20 * cost::putCall) << "explosion at " << c.explosionX;
            // Without it, the box begins only 5 pixels left and above, at (255, 59). Column 254
            // and row 58 keep the fill colour, which fixes that corner exactly.
            EXPECT_EQ(pixel(c.explosionX - 5, 64 - 5), sky);
            EXPECT_EQ(pixel(c.explosionX - 6, 64 - 5), 77);
            EXPECT_EQ(pixel(c.explosionX - 5, 64 - 6), 77);
        }
    }
}

TEST_F(EnemyGroups, HomingFollowsThePilotsByTheGroupsRule) {
    struct Case {
        const char* what;
        int group;
        int playerCount;
        int pilot1Y, pilot1Destroyed, pilot2Y, pilot2Destroyed;
        int expectedY;  // from 100
    };
    // Each pilot that counts pulls the group one pixel toward its own height. Two above give 100 -
    // 2 = 98, one above and one below cancel out, and a level one adds nothing. Groups 5 and 6
    // count destroyed pilots too, groups 16 and 17 only living ones.
    const Case cases[] = {
        {"between two pilots", 5, 2, 50, 0, 150, 0, 100},
        {"both pilots above", 5, 2, 50, 0, 60, 0, 98},
        {"both pilots below", 6, 2, 150, 0, 160, 0, 102},
        {"level with the only pilot", 6, 1, 100, 0, 10, 0, 100},
        {"pilot 2 ignored alone", 5, 1, 150, 0, 10, 0, 101},
        {"destroyed pilots followed", 5, 2, 50, 1, 60, 1, 98},
        {"destroyed pilot skipped", 16, 2, 50, 1, 150, 0, 101},
        {"both destroyed: no homing", 17, 2, 50, 1, 150, 1, 100},
        {"living pilots followed", 17, 2, 50, 0, 60, 0, 98},
    };
    for (const Case& c : cases) {
        // x 250 keeps groups 16 and 17 right of 200, left of which they would not home at all.
        EnemyGroup& group = only(c.group, 250, 100, 5);
        state.playerCount = int16(c.playerCount);
        state.pilots[0].y = int16(c.pilot1Y);
        state.pilots[0].destroyed = int16(c.pilot1Destroyed);
        state.pilots[1].y = int16(c.pilot2Y);
        state.pilots[1].destroyed = int16(c.pilot2Destroyed);
        updateEnemyGroups(game);
        EXPECT_EQ(group.y, c.expectedY) << c.what << " (group " << c.group << ")";
    }
}

TEST_F(EnemyGroups, GroupsSixteenAndSeventeenHomeAboveXTwoHundredAndFireAboveOneFifty) {
    struct Case {
        int group, startX;
        bool homes, fires;
    };
    // Both limits are strict and compare the x after the step, so 201 homes but 200 does not, and
    // 151 fires but 150 does not.
    const Case cases[] = {
        {16, 202, true, true},  {17, 202, true, true},   // x 201 after the step
        {16, 201, false, true}, {17, 201, false, true},  // x 200
        {16, 152, false, true}, {17, 152, false, true},  // x 151
        {16, 151, false, false}, {17, 151, false, false},  // x 150
    };
    state.pilots[0].y = 20;
    for (const Case& c : cases) {
        EnemyGroup& group = only(c.group, c.startX, 100, 3);
        updateEnemyGroups(game);
        EXPECT_EQ(group.y, c.homes ? 99 : 100) << "group " << c.group << " from x " << c.startX;
        EXPECT_EQ(group.shot.state, c.fires ? 2 : 0) << "group " << c.group << " from x " << c.startX;
    }

    // A projectile launched at x 151 flies on while its enemy goes on past 150.
    EnemyGroup& group = only(16, 152, 100, 3);
    updateEnemyGroups(game);
    // The launch frame already includes one flight step of 3, hence 148. The later sum of 11 steps
    // relies on this start.
    ASSERT_EQ(group.shot.x, 151 - 3);
    for (int frame = 0; frame < 10; ++frame) updateEnemyGroups(game);
    EXPECT_EQ(group.x, 141);
    EXPECT_EQ(group.shot.state, 2);
    // Eleven steps in all, the launch frame and ten more, bring it to 118. Only the launch depends
    // on the enemy's x, not the flight.
    EXPECT_EQ(group.shot.x, 151 - 3 * 11);
}

}  // namespace
}  // namespace korvalix::testing
