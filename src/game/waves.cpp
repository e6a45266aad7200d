#include "game/waves.hpp"

#include <array>
#include <cstdint>

#include "frontend/briefings.hpp"
#include "frontend/high_scores.hpp"
#include "game/game.hpp"
#include "platform/numbers.hpp"

namespace korvalix {

namespace {

// What a row does after its flags: nothing, close a mission, or close the
// game (the score is recorded before the banner and the last briefing).
enum class Then { nothing, closeMission, closeGame };

constexpr int16_t unchanged = -1;

struct WaveRow {
    bool clear;                  // every group off before the rest of the row
    std::array<int8_t, 4> on;    // groups switched on; 0 ends the list
    std::array<int8_t, 3> off;   // groups switched off; 0 ends the list
    int16_t powerUpType;         // 1 energy, 2 shield, 3 weapon
    int16_t waveTimer;           // frames of the wave that starts
    Then then;
};

// clang-format off
constexpr WaveRow waveTable[] = {
//   clear  on                off         power-up   timer      then
    {false, {1, 3, 6},        {},         unchanged, 5000,      Then::nothing},       // 0
    {false, {2},              {3, 6},     unchanged, 5000,      Then::nothing},       // 1
    {false, {3, 6},           {},         1,         5000,      Then::nothing},       // 2
    {true,  {},               {},         unchanged, unchanged, Then::closeMission},  // 3
    {false, {5, 6},           {},         3,         4000,      Then::nothing},       // 4
    {false, {1, 2, 7, 8},     {5, 6},     1,         6000,      Then::nothing},       // 5
    {false, {3, 4},           {1, 2},     1,         6000,      Then::nothing},       // 6
    {true,  {9},              {},         unchanged, 10,        Then::nothing},       // 7
    {false, {},               {9},        unchanged, unchanged, Then::closeMission},  // 8
    {false, {16, 17},         {},         2,         6000,      Then::nothing},       // 9
    {false, {1, 3},           {},         1,         6000,      Then::nothing},       // 10
    {false, {1, 3},           {},         3,         3000,      Then::nothing},       // 11
    {false, {1, 2, 3, 4},     {},         2,         2000,      Then::nothing},       // 12
    {true,  {10},             {},         unchanged, 10,        Then::nothing},       // 13
    {true,  {},               {},         unchanged, unchanged, Then::closeMission},  // 14
    {false, {14, 15},         {},         2,         3000,      Then::nothing},       // 15
    {false, {12, 13},         {},         2,         5000,      Then::nothing},       // 16
    {false, {7, 8},           {12, 13},   3,         5000,      Then::nothing},       // 17
    {false, {12, 13},         {},         1,         5000,      Then::nothing},       // 18
    {true,  {11},             {},         unchanged, 10,        Then::nothing},       // 19
    {false, {},               {11},       unchanged, unchanged, Then::closeMission},  // 20
    {false, {18, 19},         {},         3,         3000,      Then::nothing},       // 21
    {false, {12, 13},         {},         unchanged, 5000,      Then::nothing},       // 22
    {false, {1, 2},           {},         2,         5000,      Then::nothing},       // 23
    {false, {14, 15},         {1, 18},    1,         3000,      Then::nothing},       // 24
    {true,  {14, 15, 16, 17}, {},         3,         7000,      Then::nothing},       // 25
    {true,  {3},              {},         1,         1000,      Then::nothing},       // 26
    {false, {8},              {},         2,         1000,      Then::nothing},       // 27
    {true,  {20},             {},         unchanged, 10,        Then::nothing},       // 28
    {false, {},               {20},       unchanged, unchanged, Then::closeGame},     // 29
};
// clang-format on

constexpr int rowCount = static_cast<int>(std::size(waveTable));
static_assert(rowCount == 30);

void runRow(Game& game, const WaveRow& row) {
    GameState& state = game.state;
    if (row.clear) clearEnemyGroups(game);
    for (int group : row.on)
        if (group != 0) state.group(group).enabled = 1;
    for (int group : row.off)
        if (group != 0) state.group(group).enabled = 0;
    if (row.powerUpType != unchanged) state.powerUpType = row.powerUpType;
    if (row.waveTimer != unchanged) state.waveTimer = row.waveTimer;
    // The briefing chooses the next mission (and its sky) by the closing
    // row's number, so these run before waveNumber moves on.
    if (row.then == Then::closeGame) recordHighScore(game);
    if (row.then != Then::nothing) {
        missionAccomplished(game);
        briefMission(game);
    }
}

struct WaveRestart {
    int16_t lastWave;  // this row takes every wave number up to here
    int16_t restartAt;
};

// After a landing the waves start over at the first row of the mission in
// progress. A guardian fight (waves 8, 14 and 20) counts for the next
// mission, so a landing there moves play on; during the boss fight (29 and
// after) nothing changes and the empty timer ends the game as won.
constexpr std::array<WaveRestart, 5> waveRestarts = {{
    {3, 0},
    {7, 4},
    {13, 9},
    {19, 15},
    {28, 21},
}};

constexpr int16_t restartTimer = 200;

}  // namespace

void advanceWave(Game& game) {
    GameState& state = game.state;
    if (state.waveNumber >= 0 && state.waveNumber < rowCount) runRow(game, waveTable[state.waveNumber]);
    state.waveNumber = add16(state.waveNumber, 1);
    // Every row clears the play area: pictures of groups switched off go at once.
    game.screen().setView(1, 1, 319, 199, state.skyColour, state.skyColour);
}

void clearEnemyGroups(Game& game) {
    // Only the flags: positions, hit points and projectiles stay as they are.
    for (EnemyGroup& group : game.state.enemyGroups) group.enabled = 0;
}

void restartWavesAfterLanding(Game& game) {
    GameState& state = game.state;
    for (const WaveRestart& row : waveRestarts) {
        if (state.waveNumber <= row.lastWave) {
            state.waveNumber = row.restartAt;
            state.waveTimer = restartTimer;
            break;
        }
    }
    clearEnemyGroups(game);
}

}  // namespace korvalix
