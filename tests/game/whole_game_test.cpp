// A whole game, headless: one pilot firing steadily from the first row of the
// wave script to the final boss's fall, through the five missions with their
// sheets, banners and briefings.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "enemy_fixture.hpp"
#include "game/frame.hpp"
#include "game/game.hpp"
#include "game/program.hpp"
#include "support/autopilot.hpp"

namespace korvalix::testing {
namespace {

constexpr long frameLimit = 1'000'000;  // far beyond a won game: a stuck fight fails here

struct Played {
    FrameOutcome lastOutcome = FrameOutcome::nextFrame;
    std::array<long, 30> rowFrame{};  // the frame at whose end each row ran; 0 = never
    int rowsRun = 0;
    std::vector<std::string> sheets;  // the sheet of each mission started
    long frames = 0;
};

// What the menu leaves behind when one player has typed a name and the first
// briefing has been seen; then the mission and frame loops, as the program
// runs them, until the game goes back to the menu. Between frames the
// pilot's energy is topped up; nothing else is touched.
Played playWholeGame(Game& game) {
    GameState& state = game.state;
    startAutopilotGame(game, "Tester", 1993);

    Played played;
    int16_t row = state.waveNumber;
    bool missionStarted = true;
    played.lastOutcome = playMissions(game, [&](FrameOutcome outcome) {
        // The sheet of each mission, as its first frame flies with it.
        if (missionStarted) played.sheets.push_back(state.sheetFileName);
        missionStarted = outcome == FrameOutcome::restartMission;
        if (state.waveNumber != row && row >= 0 && row < 30) {
            played.rowFrame[row] = game.framesBegun;
            ++played.rowsRun;
        }
        row = state.waveNumber;
        Pilot& pilot = state.pilots[0];
        if (pilot.energy < 3000) pilot.energy = 3000;
        return game.framesBegun < frameLimit;
    });
    played.frames = game.framesBegun;
    return played;
}

TEST(WholeGame, FromTheFirstRowToTheBossesFall) {
    ScratchDrive drive;
    Game game(drive.path());
    const Played played = playWholeGame(game);
    const GameState& state = game.state;

    std::ostringstream report;
    report << "whole game: " << played.frames << " frames, score " << state.score << "\n";
    for (int row = 0; row < 30; ++row) report << "  row " << row << " ran at frame " << played.rowFrame[row] << "\n";
    std::cout << report.str();
    ::testing::Test::RecordProperty("frames", std::to_string(played.frames));
    ::testing::Test::RecordProperty("score", std::to_string(state.score));

    ASSERT_LT(played.frames, frameLimit) << "the game never ended\n" << report.str();
    EXPECT_EQ(played.lastOutcome, FrameOutcome::backToMenu);
    EXPECT_EQ(state.waveNumber, 30);
    EXPECT_EQ(played.rowsRun, 30);
    EXPECT_EQ(played.sheets,
              (std::vector<std::string>{"dodezuz2.gif", "dodezuz3.gif", "dodezuz4.gif", "dodezuz2.gif", "dodezuz3.gif"}));

    // The first frame runs row 0; each row then lasts its timer.
    EXPECT_EQ(played.rowFrame[0], 1);
    EXPECT_EQ(played.rowFrame[1] - played.rowFrame[0], 5000);
    EXPECT_EQ(played.rowFrame[4] - played.rowFrame[3], 1);  // the new mission's first frame
    EXPECT_EQ(played.rowFrame[5] - played.rowFrame[4], 4000);
    EXPECT_EQ(played.rowFrame[27] - played.rowFrame[26], 1000);
    for (int row = 1; row < 30; ++row) EXPECT_GT(played.rowFrame[row], played.rowFrame[row - 1]) << "row " << row;
    // The guardians and the boss hold the timer until they fall, then 10 frames pass.
    for (int fight : {7, 13, 19, 28}) EXPECT_GT(played.rowFrame[fight + 1] - played.rowFrame[fight], 10) << "row " << fight;
    for (int group = 1; group <= 20; ++group) EXPECT_EQ(state.group(group).enabled, 0) << "group " << group;
    EXPECT_EQ(state.group(20).x, 250);  // where the fallen boss was put back

    // Row 29 recorded the score before the banner.
    EXPECT_GT(state.score, 0);
    std::ifstream scores(drive.path() / "KORVALIX" / "scores.1", std::ios::binary);
    std::string table((std::istreambuf_iterator<char>(scores)), std::istreambuf_iterator<char>());
    EXPECT_NE(table.find("Tester"), std::string::npos) << table;
    EXPECT_NE(table.find(std::to_string(state.score)), std::string::npos) << table;
}

}  // namespace
}  // namespace korvalix::testing
