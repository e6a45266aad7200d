// The enemies' bullets, balls and beams: launch, flight, end and contact.
#include "enemy_fixture.hpp"
#include "game/waves.hpp"

namespace korvalix::testing {
namespace {

using EnemyProjectiles = EnemyFixture;

TEST_F(EnemyProjectiles, LaunchPointFirstStepAndDamageOfEveryStyle) {
    struct Case {
        int group;
        int shotX, shotY;  // after the launch frame, the enemy started at (200, 40) and stepped to 199
        int damage;
    };
    const Case cases[] = {
        {3, 197, 47, 10},  {4, 197, 47, 10},   // bullet A: (x, y + 7), 2 left
        {7, 197, 47, 15},  {8, 197, 47, 15},   // bullet B
        {14, 196, 48, 20},                     // falling ball: 3 left, 1 down
        {15, 196, 46, 20},                     // rising ball: 3 left, 1 up
        {16, 196, 43, 15}, {17, 196, 43, 15},  // bullet C: (x, y + 3), 3 left
        {18, 204, 63, 15}, {19, 204, 63, 15},  // beam: (x + 10, y + 23), 5 left
    };
    state.pilots[0].y = 40;  // level with the enemy: groups 16 and 17 keep their height
    for (const Case& c : cases) {
        EnemyGroup& group = only(c.group, 200, 40, 5);
        updateEnemyGroups(game);
        EXPECT_EQ(group.shot.state, 2) << "group " << c.group;
        EXPECT_EQ(group.shot.x, c.shotX) << "group " << c.group;
        EXPECT_EQ(group.shot.y, c.shotY) << "group " << c.group;
        // The projectile's point comes last in the group's frame.
        EXPECT_EQ(state.probe.x, c.shotX + 10) << "group " << c.group;
        EXPECT_EQ(state.probe.y, c.shotY + 4) << "group " << c.group;
        EXPECT_EQ(state.probe.damage, c.damage) << "group " << c.group;
    }
}

TEST_F(EnemyProjectiles, BallsAndBeamsWaitForTheirEnemyRightOfOneFifty) {
    for (int number : {14, 15, 18, 19}) {
        EnemyGroup& group = only(number, 151, 40, 5);  // 150 after its step
        updateEnemyGroups(game);
        EXPECT_EQ(group.shot.state, 0) << "group " << number;
    }
    // Bullets of groups 3, 4, 7 and 8 fire from anywhere.
    EnemyGroup& group = only(3, 20, 40, 1);
    updateEnemyGroups(game);
    EXPECT_EQ(group.shot.state, 2);
}

TEST_F(EnemyProjectiles, BulletIsDrawnJitteredButErasedAndProbedAtItsTrueHeight) {
    EnemyGroup& group = only(7, 200, 20, 2);
    group.shot = {2, 5, 100};
    state.frameJitter = 3;
    updateEnemyGroups(game);

    EXPECT_EQ(group.shot.state, 0);
    EXPECT_EQ(group.shot.x, 3);
    // The picture went to (5, 103)..(21, 113); the box (3, 100)-(23, 110) took all but its last rows.
    for (int y = 100; y <= 110; ++y) EXPECT_EQ(pixel(10, y), sky) << "row " << y;
    EXPECT_EQ(pixel(10, 111), shotBColour);
    EXPECT_EQ(pixel(10, 113), shotBColour);
    EXPECT_EQ(state.probe.x, 13);
    EXPECT_EQ(state.probe.y, 104);

    // It fires again in the next frame.
    updateEnemyGroups(game);
    EXPECT_EQ(group.shot.state, 2);
    EXPECT_EQ(group.shot.x, 198 - 2);
    EXPECT_EQ(group.shot.y, 20 + 7);
}

TEST_F(EnemyProjectiles, EndedProjectileStillHurtsOnceAtItsLastPlace) {
    EnemyGroup& group = only(3, 200, 20, 1);
    group.shot = {2, 5, 100};
    pilotAround(1, 3 + 10, 100 + 4);
    updateEnemyGroups(game);
    EXPECT_EQ(group.shot.state, 0);
    EXPECT_EQ(energy(1), 2990);
}

TEST_F(EnemyProjectiles, BallsLeaveAShortTrailAndEndFarLeftWithoutErasing) {
    struct Case {
        int group;
        int trailY1, trailY2;  // rows cleared 30 to 50 pixels behind the disc
        int nextY;
    };
    for (const Case c : {Case{14, 30, 90, 51}, Case{15, 10, 70, 49}}) {
        EnemyGroup& group = only(c.group, 200, c.group == 14 ? 2 : 170, 5);
        group.shot = {2, 100, 50};
        screen.fillBox(120, 1, 200, 120, 77);
        updateEnemyGroups(game);
        EXPECT_EQ(group.shot.x, 97) << "group " << c.group;
        EXPECT_EQ(group.shot.y, c.nextY) << "group " << c.group;
        EXPECT_EQ(pixel(100, 50), discColour) << "group " << c.group;
        EXPECT_EQ(pixel(130, c.trailY1), sky) << "group " << c.group;
        EXPECT_EQ(pixel(150, c.trailY2), sky) << "group " << c.group;
        EXPECT_EQ(pixel(151, c.trailY2), 77) << "group " << c.group;
        EXPECT_EQ(pixel(130, c.trailY1 - 1), 77) << "group " << c.group;

        group.shot = {2, -49, 50};
        updateEnemyGroups(game);
        EXPECT_EQ(group.shot.state, 0) << "group " << c.group;
        EXPECT_EQ(group.shot.x, -52) << "group " << c.group;
    }
}

TEST_F(EnemyProjectiles, BeamDrawsALineAndIsErasedBackToItsEnemy) {
    EnemyGroup& group = only(18, 220, 60, 5);
    group.shot = {2, 100, 83};
    for (int frame = 0; frame < 3; ++frame) updateEnemyGroups(game);
    for (int x : {100, 95, 90}) EXPECT_EQ(pixel(x, 83), discColour) << "disc at " << x;

    group.shot = {2, -48, 83};
    screen.fillBox(1, 60, 319, 110, 77);
    updateEnemyGroups(game);
    EXPECT_EQ(group.shot.state, 0);
    EXPECT_EQ(group.shot.x, -53);
    // The box runs from the projectile to the enemy's x (216 by now).
    EXPECT_EQ(pixel(1, 73), sky);
    EXPECT_EQ(pixel(216, 93), sky);
    EXPECT_EQ(pixel(1, 72), 77);
    EXPECT_EQ(pixel(1, 94), 77);
    EXPECT_EQ(pixel(217, 80), enemyIColour);  // drawn at 217 before its step: left standing
}

TEST_F(EnemyProjectiles, ProjectileFrozenByAWaveFliesOnInALaterMission) {
    EnemyGroup& group = only(3, 200, 20, 1);
    group.shot = {2, 120, 90};
    // Row 3 closes mission 1 and switches every group off.
    state.waveNumber = 3;
    clearEnemyGroups(game);
    for (int frame = 0; frame < 50; ++frame) updateEnemyGroups(game);
    resetEnemyGroups(game);  // the next mission starts
    EXPECT_EQ(group.shot.state, 2);
    EXPECT_EQ(group.shot.x, 120);
    EXPECT_EQ(group.shot.y, 90);

    // Mission 3's row 10 switches group 3 on again: the old projectile flies on.
    state.waveNumber = 10;
    advanceWave(game);
    updateEnemyGroups(game);
    EXPECT_EQ(pixel(120, 90), shotAColour);
    EXPECT_EQ(group.shot.x, 118);
    EXPECT_EQ(group.shot.y, 90);
}

}  // namespace
}  // namespace korvalix::testing
