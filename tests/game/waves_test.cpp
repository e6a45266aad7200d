// The thirty-row wave script: which groups each row leaves on, the power-up
// kinds and timers it sets, and the clear of the play area.
#include <filesystem>
#include <set>

#include "enemy_fixture.hpp"
#include "game/waves.hpp"

namespace korvalix::testing {
namespace {

namespace fs = std::filesystem;

// The last row records the score: the game plays on a copy of the ready drive.
struct OwnDrive {
    ScratchDrive drive;
};

class Waves : private OwnDrive, public EnemyFixture {
protected:
    Waves() : EnemyFixture(drive.path()) {
        // Each closing row waits for Esc after its banner and a space after its briefing.
        std::vector<ScriptToken> keys;
        for (int closing = 0; closing < 5; ++closing) {
            keys.push_back({keys::esc});
            keys.push_back({keys::space});
        }
        game.keyboard().useScript(keys);
        game.files().chdir("KORVALIX");
    }

    std::set<int> enabledGroups() const {
        std::set<int> on;
        for (int group = 1; group <= 20; ++group)
            if (state.group(group).enabled == 1) on.insert(group);
        return on;
    }
};

struct RowExpectation {
    int row;
    std::set<int> enabled;
};

const RowExpectation enabledAfterRow[] = {
    {0, {1, 3, 6}},
    {1, {1, 2}},
    {2, {1, 2, 3, 6}},
    {3, {}},
    {4, {5, 6}},
    {5, {1, 2, 7, 8}},
    {6, {3, 4, 7, 8}},
    {7, {9}},
    {8, {}},
    {9, {16, 17}},
    {10, {1, 3, 16, 17}},
    {11, {1, 3, 16, 17}},
    {12, {1, 2, 3, 4, 16, 17}},
    {13, {10}},
    {14, {}},
    {15, {14, 15}},
    {16, {12, 13, 14, 15}},
    {17, {7, 8, 14, 15}},
    {18, {7, 8, 12, 13, 14, 15}},
    {19, {11}},
    {20, {}},
    {21, {18, 19}},
    {22, {12, 13, 18, 19}},
    {23, {1, 2, 12, 13, 18, 19}},
    {24, {2, 12, 13, 14, 15, 19}},
    {25, {14, 15, 16, 17}},
    {26, {3}},
    {27, {3, 8}},
    {28, {20}},
    {29, {}},
};

TEST_F(Waves, EnabledGroupsAfterEveryRow) {
    for (const RowExpectation& expected : enabledAfterRow) {
        ASSERT_EQ(state.waveNumber, expected.row);
        advanceWave(game);
        EXPECT_EQ(enabledGroups(), expected.enabled) << "after row " << expected.row;
    }
    EXPECT_EQ(state.waveNumber, 30);
}

TEST_F(Waves, RowsSetTheirPowerUpAndTimerAndLeaveTheRestAlone) {
    struct Case {
        int row;
        int powerUpType;  // what it holds after the row, from 9 before
        int waveTimer;    // from -1 before
    };
    const Case cases[] = {
        {0, 9, 5000},   {2, 1, 5000},  {3, 9, -1},   {7, 9, 10},   {8, 9, -1},
        {11, 3, 3000},  // only a kind and a shorter timer: groups 1 and 3 are on already
        {13, 9, 10},    {19, 9, 10},   {22, 9, 5000},
        {24, 1, 3000},  {26, 1, 1000}, {27, 2, 1000}, {28, 9, 10},  {29, 9, -1},
    };
    for (const Case& c : cases) {
        state.waveNumber = int16(c.row);
        state.powerUpType = 9;
        state.waveTimer = -1;
        advanceWave(game);
        EXPECT_EQ(state.powerUpType, c.powerUpType) << "row " << c.row;
        EXPECT_EQ(state.waveTimer, c.waveTimer) << "row " << c.row;
        EXPECT_EQ(state.waveNumber, c.row + 1) << "row " << c.row;
    }
}

TEST_F(Waves, RowsTwentyFourToTwentySevenOnTopOfEarlierGroups) {
    // Row 24 switches 1 and 18 off but leaves 2 and 19 on.
    for (int group : {1, 2, 12, 13, 18, 19}) state.group(group).enabled = 1;
    state.waveNumber = 24;
    advanceWave(game);
    EXPECT_EQ(enabledGroups(), (std::set<int>{2, 12, 13, 14, 15, 19}));

    // Row 26 clears whatever is on and leaves group 3 alone; row 27 adds 8.
    for (int group : {4, 14, 15, 16, 17}) state.group(group).enabled = 1;
    state.waveNumber = 26;
    advanceWave(game);
    EXPECT_EQ(enabledGroups(), (std::set<int>{3}));
    advanceWave(game);
    EXPECT_EQ(enabledGroups(), (std::set<int>{3, 8}));
}

TEST_F(Waves, SwitchingOnAGroupThatIsOnChangesNothingForIt) {
    state.waveNumber = 10;
    advanceWave(game);  // 1 and 3 on
    EnemyGroup& group = state.group(3);
    group.x = 123;
    group.y = 45;
    group.hitPoints = -2;
    group.shot = {2, 60, 70};
    advanceWave(game);  // row 11 switches them on again
    EXPECT_EQ(group.x, 123);
    EXPECT_EQ(group.y, 45);
    EXPECT_EQ(group.hitPoints, -2);
    EXPECT_EQ(group.shot.state, 2);
    EXPECT_EQ(group.shot.x, 60);
}

TEST_F(Waves, EveryRowClearsThePlayAreaToTheSky) {
    for (int row : {0, 1, 11, 30, 31}) {
        state.waveNumber = int16(row);
        screen.fillBox(0, 0, 319, 199, 77);
        advanceWave(game);
        EXPECT_EQ(pixel(1, 1), sky) << "row " << row;
        EXPECT_EQ(pixel(319, 199), sky) << "row " << row;
        EXPECT_EQ(pixel(0, 0), sky) << "row " << row;  // the frame just outside the view
    }
}

TEST_F(Waves, NumbersWithoutARowOnlyCountOn) {
    state.waveNumber = 30;
    state.group(4).enabled = 1;
    state.waveTimer = 7;
    state.powerUpType = 2;
    advanceWave(game);
    EXPECT_EQ(state.waveNumber, 31);
    EXPECT_EQ(enabledGroups(), (std::set<int>{4}));
    EXPECT_EQ(state.waveTimer, 7);
    EXPECT_EQ(state.powerUpType, 2);
}

TEST_F(Waves, ClearingTheGroupsTouchesOnlyTheirFlags) {
    for (int group = 1; group <= 20; ++group) {
        EnemyGroup& g = state.group(group);
        g = {1, int16(group), int16(group * 2), int16(group * 3), {2, int16(group * 4), 9}, 1};
    }
    state.powerUpType = 3;
    clearEnemyGroups(game);
    for (int group = 1; group <= 20; ++group) {
        const EnemyGroup& g = state.group(group);
        EXPECT_EQ(g.enabled, 0);
        EXPECT_EQ(g.x, group);
        EXPECT_EQ(g.y, group * 2);
        EXPECT_EQ(g.hitPoints, group * 3);
        EXPECT_EQ(g.shot.state, 2);
        EXPECT_EQ(g.shot.x, group * 4);
        EXPECT_EQ(g.movingRight, 1);
    }
    EXPECT_EQ(state.powerUpType, 3);
}

TEST_F(Waves, ALandingRestartsTheWavesOfTheMissionOrMovesPastItsGuardian) {
    const struct {
        int16_t before, after, timerAfter;
    } cases[] = {
        {-3, 0, 200}, {0, 0, 200},   {3, 0, 200},   {4, 4, 200},   {7, 4, 200},   {8, 9, 200},   {13, 9, 200},
        {14, 15, 200}, {19, 15, 200}, {20, 21, 200}, {28, 21, 200}, {29, 29, 77}, {30, 30, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        for (EnemyGroup& group : state.enemyGroups) group.enabled = 1;
        state.waveNumber = c.before;
        state.waveTimer = 77;
        restartWavesAfterLanding(game);
        EXPECT_EQ(state.waveNumber, c.after);
        EXPECT_EQ(state.waveTimer, c.timerAfter);
        EXPECT_EQ(enabledGroups(), std::set<int>{});
    }
}

}  // namespace
}  // namespace korvalix::testing
