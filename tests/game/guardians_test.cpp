// The three guardians and the final boss: their moves, projectiles, probes and fall.
#include "enemy_fixture.hpp"
#include "game/frame.hpp"
#include "game/scenery.hpp"
#include "game/waves.hpp"

namespace korvalix::testing {
namespace {

using Guardians = EnemyFixture;

TEST_F(Guardians, GroupNineNeverMovesSidewaysAndKeepsItsHeightBetweenTwoPilots) {
    EnemyGroup& group = only(9, 240, 44, 50);
    state.playerCount = 2;
    state.pilots[0].y = 10;
    state.pilots[1].y = 150;
    // The pilots at 10 and 150 pull one pixel each in opposite directions, so the height stays at
    // 44 for as long as the group lies between them.
    for (int frame = 0; frame < 30; ++frame) updateEnemyGroups(game);
    EXPECT_EQ(group.x, 240);
    EXPECT_EQ(group.y, 44);

    state.pilots[1].y = 10;  // both above now
    updateEnemyGroups(game);
    // Both pilots now pull upward, one pixel each: 44 - 2.
    EXPECT_EQ(group.y, 42);
}

TEST_F(Guardians, HeightsAreClampedBelow) {
    struct Case {
        int group, lowest;
    };
    state.pilots[0].y = 160;
    // Each group starts exactly on its own limit with the pilot further down, so a single step
    // past the limit would show.
    for (const Case c : {Case{9, 150}, Case{10, 140}, Case{11, 140}, Case{20, 100}}) {
        EnemyGroup& group = only(c.group, 240, c.lowest, 50);
        group.shot = {2, 200, 60};  // right of 150: group 10 homes too
        updateEnemyGroups(game);
        EXPECT_EQ(group.y, c.lowest) << "group " << c.group;
    }
    // The boss has an upper limit as well: the pilot at 2 would otherwise pull it from 5 to 4.
    EnemyGroup& boss = only(20, 260, 5, 200);
    state.pilots[0].y = 2;
    updateEnemyGroups(game);
    EXPECT_EQ(boss.y, 5);
}

TEST_F(Guardians, GroupNinesSecondImageRunsAheadAtSevenEighthsAndHurtsNobody) {
    EnemyGroup& group = only(9, 240, 44, 50);
    group.shot = {2, 200, 100};
    updateEnemyGroups(game);
    EXPECT_EQ(pixel(200, 100), shotAColour);
    EXPECT_EQ(pixel(175, 100), shotAColour);  // 200 - 200 / 8
    EXPECT_EQ(pixel(174, 100), sky);
    EXPECT_EQ(group.shot.x, 197);

    // 12 - 12 / 8 is 10.5, stored as 10: halves go to the even neighbour.
    group.shot = {2, 12, 60};
    // Setting the view paints the play area sky again, so the pixels read next come from this
    // frame alone.
    screen.setView(1, 1, 319, 199, sky, sky);
    updateEnemyGroups(game);
    // The first image starts at column 12, so only the second one can have coloured column 10.
    EXPECT_EQ(pixel(10, 60), shotAColour);
    EXPECT_EQ(pixel(9, 60), sky);

    // A helicopter over the second image but clear of the first's point (x + 10) takes nothing.
    struct Case {
        int pilotX;
        int energy;
    };
    // The helicopter is 49 wide. At x 56 it covers columns 56 to 104, over the second image at 88
    // but short of the point at 107; at x 60 it reaches 108 and loses 20.
    for (const Case c : {Case{56, 3000}, Case{60, 2980}}) {
        group.shot = {2, 100, 100};  // images at 100 and 88; the point hurts at (107, 104)
        state.pilots[0] = {};
        state.pilots[0].x = int16(c.pilotX);
        state.pilots[0].y = 95;
        state.pilots[0].energy = 3000;
        updateEnemyGroups(game);
        EXPECT_EQ(energy(1), c.energy) << "pilot at x " << c.pilotX;
    }
}

TEST_F(Guardians, GroupTensImagesAtThreeQuartersAndSevenEighths) {
    EnemyGroup& group = only(10, 240, 44, 50);
    group.shot = {2, 200, 100};
    state.pilots[0].y = 100;  // level with the projectile: it flies straight
    updateEnemyGroups(game);
    // The images stand at 200 * 3 / 4 = 150 and 200 * 7 / 8 = 175. Each is 17 wide, so the second
    // ends at column 191 and 192 is sky again.
    EXPECT_EQ(pixel(150, 100), shotBColour);
    EXPECT_EQ(pixel(149, 100), sky);
    EXPECT_EQ(pixel(175, 100), shotBColour);
    EXPECT_EQ(pixel(192, 100), sky);  // nothing at the projectile's own x
    EXPECT_EQ(pixel(200, 100), sky);
    // The point that hurts follows the projectile's own x, 200 - 3 + 10, although no image is
    // drawn there.
    EXPECT_EQ(state.probe.x, 207);
    EXPECT_EQ(state.probe.damage, 40);

    group.shot = {2, 12, 60};  // 9 and 10.5, stored as 10
    screen.setView(1, 1, 319, 199, sky, sky);
    updateEnemyGroups(game);
    EXPECT_EQ(pixel(9, 60), shotBColour);
    EXPECT_EQ(pixel(8, 60), sky);
    // The image at 9 ends at column 25, so column 26 can only belong to the one at 10.
    EXPECT_EQ(pixel(26, 60), shotBColour);  // the image at 10 reaches column 26
    EXPECT_EQ(pixel(27, 60), sky);
}

TEST_F(Guardians, GroupTenAndItsProjectileHomeOnlyWhileTheProjectileIsRightOfOneFifty) {
    struct Case {
        int shotX;
        bool groupHomes, shotHomes;
    };
    // The group compares the projectile's x before its step, the projectile its own x after it.
    // From 153 the group still homes, but the projectile has come to 150 and flies straight.
    const Case cases[] = {
        {154, true, true},  // 151 after its step
        {153, true, false},
        {151, true, false},
        {150, false, false},
    };
    state.pilots[0].y = 10;
    for (const Case& c : cases) {
        EnemyGroup& group = only(10, 240, 100, 50);
        group.shot = {2, int16(c.shotX), 100};
        updateEnemyGroups(game);
        EXPECT_EQ(group.y, c.groupHomes ? 99 : 100) << "projectile at " << c.shotX;
        EXPECT_EQ(group.shot.y, c.shotHomes ? 99 : 100) << "projectile at " << c.shotX;
    }
}

TEST_F(Guardians, GroupElevenPatrolsFromTwoFortyToEightToTwoFiftyOne) {
    EnemyGroup& group = only(11, 240, 44, 66);
    // The direction survives both destruction and mission start, so a test that needs a leftward
    // start has to set it.
    group.movingRight = 0;
    state.pilots[0].y = 44;
    std::vector<int> turns;  // x at each change of direction
    // Must match the direction set above, or the first frame would be recorded as a turn.
    int lastDirection = 0;
    // The way from 240 to 8 takes 116 frames at two pixels each, which leaves 484 for the way back
    // to 251.
    for (int frame = 0; frame < 600; ++frame) {
        updateEnemyGroups(game);
        if (group.movingRight != lastDirection) {
            turns.push_back(group.x);
            lastDirection = group.movingRight;
        }
    }
    ASSERT_GE(turns.size(), 2u);
    EXPECT_EQ(turns[0], 8);
    EXPECT_EQ(turns[1], 251);
}

TEST_F(Guardians, GroupElevenHomesOnlyRightOfSeventyAndProbesTwice) {
    state.pilots[0].y = 10;
    EnemyGroup& group = only(11, 72, 100, 66);
    updateEnemyGroups(game);  // x 72 when it homes, 70 after its move
    EXPECT_EQ(group.y, 99);
    // The group now stands at 70, no longer right of the limit, so its height stays although the
    // pilot is still above it.
    updateEnemyGroups(game);
    EXPECT_EQ(group.y, 99);

    for (int dy : {10, 30}) {
        EnemyGroup& g = only(11, 100, 100, 66);
        g.movingRight = 0;
        state.pilots[0].energy = 3000;
        // The group steps from 100 to 98 before it probes, so both points lie at x 108, one 10 and
        // one 30 rows below its top.
        pilotAround(1, 98 + 10, 100 + dy);
        updateEnemyGroups(game);
        EXPECT_EQ(energy(1), 2980) << "probe at y + " << dy;
    }
}

TEST_F(Guardians, GroupElevenDestroyedMovingRightStartsItsNextFightMovingRight) {
    EnemyGroup& group = only(11, 100, 44, 0);
    group.movingRight = 1;
    updateEnemyGroups(game);
    EXPECT_EQ(group.enabled, 0);
    resetEnemyGroups(game);
    // The reset leaves the flags alone and the fall has cleared this one, so it is set by hand as
    // a wave would do.
    group.enabled = 1;
    updateEnemyGroups(game);
    // One pixel to the right of 240. Had the direction been reset, the group would have gone left
    // instead.
    EXPECT_EQ(group.x, 241);
}

TEST_F(Guardians, BossHomesBeforeItIsDrawn) {
    EnemyGroup& boss = only(20, 260, 80, 200);
    state.pilots[0].y = 20;
    updateEnemyGroups(game);
    EXPECT_EQ(boss.y, 79);
    EXPECT_EQ(pixel(262, 78), sky);
    // The boss picture is 91 high, so from row 79 it ends at 169. Rows 78 and 170 being sky shows
    // it was drawn at the new height, unlike the ordinary enemies, which are drawn before they
    // step.
    EXPECT_EQ(pixel(262, 79), bossColour);
    EXPECT_EQ(pixel(262, 169), bossColour);
    EXPECT_EQ(pixel(262, 170), sky);
    EXPECT_EQ(boss.x, 260);
}

TEST_F(Guardians, BossHasOneBodyProbeAndThreeProjectileProbes) {
    struct Case {
        int x, y, damage;
    };
    // The boss at (260, 80) homes one pixel toward the helicopter before its
    // body point (x + 20, y + 50) hurts; its projectile, from (100, 40),
    // steps to 98 and hurts at three points 27 and 30 pixels apart.
    const Case cases[] = {
        {280, 130, 50},
        {108, 45, 20},
        {108, 72, 20},
        {108, 102, 20},
    };
    for (const Case& c : cases) {
        EnemyGroup& boss = only(20, 260, 80, 200);
        boss.shot = {2, 100, 40};
        // Energy is refilled for each case, so every loss is measured from 3000 and the hits do
        // not add up.
        state.pilots[0].energy = 3000;
        pilotAround(1, c.x, c.y);
        updateEnemyGroups(game);
        EXPECT_EQ(energy(1), 3000 - c.damage) << "point (" << c.x << ", " << c.y << ")";
    }
}

TEST_F(Guardians, BossShotThreeImagesAndErasesThreeBoxesAtItsEnd) {
    EnemyGroup& boss = only(20, 260, 80, 200);
    state.pilots[0].y = 80;
    boss.shot = {2, 100, 40};
    updateEnemyGroups(game);
    for (int y : {40, 70, 100}) EXPECT_EQ(pixel(100, y), bossShotColour) << "image at y " << y;

    // From 11 the step leads to 9, where the projectile ends; the boxes are erased in that same
    // frame.
    boss.shot = {2, 11, 40};
    screen.fillBox(1, 1, 60, 199, 77);
    updateEnemyGroups(game);
    EXPECT_EQ(boss.shot.state, 0);
    EXPECT_EQ(boss.shot.x, 9);
    // These are the first and last rows of the three boxes: 35 to 60, 70 to 90 and 105 to 130.
    for (int y : {35, 60, 70, 90, 105, 130}) EXPECT_EQ(pixel(20, y), sky) << "row " << y;
    // Compared with the sky rather than with 77, because row 104 shows the third image, drawn from
    // row 100 down and left standing above its box.
    for (int y : {34, 61, 69, 91, 104, 131}) EXPECT_NE(pixel(20, y), sky) << "row " << y;
}

TEST_F(Guardians, EachDisablesItselfWhenDestroyed) {
    struct Case {
        int group, x, y, hitPoints, rebornX;
    };
    const Case cases[] = {
        {9, 240, 44, 50, 270},
        {10, 240, 44, 50, 270},
        {11, 240, 44, 66, 270},
        {20, 260, 80, 200, 250},
    };
    state.pilots[0].y = 44;
    for (const Case& c : cases) {
        // Hit points below zero count as destroyed just as zero does.
        EnemyGroup& group = only(c.group, c.x, c.y, -3);
        group.shot = {2, 100, 20};
        // The boss keeps its height when it falls; the other three draw a new one, which must be
        // known before the update.
        const int16_t height = c.group == 20 ? group.y : nextRandom(160);
        // Fills the play area so that sky in its far corner can only come from the explosion's
        // final clearing.
        screen.fillBox(1, 1, 319, 199, 77);
        updateEnemyGroups(game);
        // A kind-3 explosion ends by clearing the play area to the sky.
        EXPECT_EQ(pixel(310, 195), sky) << "group " << c.group;
        EXPECT_EQ(group.enabled, 0) << "group " << c.group;
        // Hit points and place are restored even though the group is now switched off, so it is
        // whole when a wave enables it again.
        EXPECT_EQ(group.hitPoints, c.hitPoints) << "group " << c.group;
        EXPECT_EQ(group.x, c.rebornX) << "group " << c.group;
        if (c.group != 20) { EXPECT_EQ(group.y, height) << "group " << c.group; }
    }
}

TEST_F(Guardians, BossGoesDownInTwoGreatExplosions) {
    // One kind-3 explosion at the boss's point, alone, for the time it takes.
    auto before = game.machine.clock.now();
    // The point is the boss's place plus the explosion offset: 260 + 6 and 80 + 4.
    explodeAt(game, 266, 84, 3);
    const auto one = game.machine.clock.now() - before;

    EnemyGroup& boss = only(20, 260, 80, 0);
    state.pilots[0].y = 80;
    before = game.machine.clock.now();
    updateEnemyGroups(game);
    const auto took = game.machine.clock.now() - before;
    EXPECT_GE(took, 2 * one);
    // The rest of the frame has to fit into less than one more explosion, so the bounds allow two
    // and no third.
    EXPECT_LT(took, 3 * one);
    EXPECT_EQ(boss.y, 80);  // unchanged by its fall
}

TEST_F(Guardians, NoneChangesHeightWithBothPilotsDestroyed) {
    state.playerCount = 2;
    for (Pilot& pilot : state.pilots) {
        pilot.destroyed = 1;
        pilot.y = 10;
    }
    for (int number : {9, 10, 11, 20}) {
        EnemyGroup& group = only(number, 240, 60, 50);
        // Five frames take the projectile no further left than 185, still right of 150, so only
        // the destroyed pilots can be what keeps group 10 from homing.
        group.shot = {2, 200, 60};
        for (int frame = 0; frame < 5; ++frame) updateEnemyGroups(game);
        EXPECT_EQ(group.y, 60) << "group " << number;
    }
}

TEST_F(Guardians, WaveTimerStandsStillDuringAGuardianFight) {
    // Any guardian or the boss alive holds the timer, frame after frame;
    // without one it runs down.
    state.pilots[0] = {};
    // Parked in the corner with ample energy and shield, so the pilot outlasts the fight and the
    // frames keep returning nextFrame.
    state.pilots[0].x = 2;
    state.pilots[0].y = 2;
    state.pilots[0].energy = 30000;
    state.pilots[0].shieldTimer = 30000;
    resetScenery(game);
    for (int guardian : {9, 10, 11, 20}) {
        only(guardian, 240, 44, 50);
        state.waveTimer = 5;
        ASSERT_EQ(runFrame(game), FrameOutcome::nextFrame);
        ASSERT_EQ(runFrame(game), FrameOutcome::nextFrame);
        EXPECT_EQ(state.waveTimer, 5) << "group " << guardian;
    }
    for (EnemyGroup& group : state.enemyGroups) group.enabled = 0;
    state.waveTimer = 5;
    ASSERT_EQ(runFrame(game), FrameOutcome::nextFrame);
    EXPECT_EQ(state.waveTimer, 4);

    // Through the wave script: row 7 brings group 9 alone; its fall lets the
    // timer run again.
    state.waveNumber = 7;
    advanceWave(game);  // row 7: group 9 alone, timer 10
    ASSERT_EQ(state.group(9).enabled, 1);
    // The wave only switched the group on; its place and hit points come from the mission start.
    resetEnemyGroups(game);
    state.pilots[0] = {};
    state.pilots[0].x = 2;
    state.pilots[0].y = 2;
    state.pilots[0].energy = 30000;
    state.pilots[0].shieldTimer = 30000;  // its projectile would otherwise wear the pilot down
    resetScenery(game);
    for (int frame = 0; frame < 500; ++frame) ASSERT_EQ(runFrame(game), FrameOutcome::nextFrame);
    // After 500 frames the timer still holds the 10 that row 7 set, and no further row has been
    // read.
    EXPECT_EQ(state.waveTimer, 10);
    EXPECT_EQ(state.waveNumber, 8);

    state.group(9).hitPoints = 0;
    ASSERT_EQ(runFrame(game), FrameOutcome::nextFrame);
    EXPECT_EQ(state.group(9).enabled, 0);
    // The timer counts down in the very frame of the fall, so the groups are updated before the
    // timer looks for a guardian.
    EXPECT_EQ(state.waveTimer, 9);
    // Eight frames take the timer from 9 to 1, one short of running out, so the wave number must
    // still be 8.
    for (int frame = 0; frame < 8; ++frame) runFrame(game);
    EXPECT_EQ(state.waveTimer, 1);
    EXPECT_EQ(state.waveNumber, 8);
}

}  // namespace
}  // namespace korvalix::testing
