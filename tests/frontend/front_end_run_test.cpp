// The front end driven through the program itself, headless: a key script
// in, the state dump and the drive's files out.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "support/file_bytes.hpp"
#include "support/program_run.hpp"
#include "support/scratch_drive.hpp"

#include "frontend/high_scores.hpp"
#include "game/game.hpp"

namespace korvalix::testing {
namespace {

// One run of the program on a drive of its own, and what it left.
struct FrontEndRun {
    std::shared_ptr<ScratchDrive> drive = std::make_shared<ScratchDrive>();
    ProgramRun run;

    // The first number or text after `"key": `, searched from `after` on.
    long number(const std::string& key, const std::string& after = "") const {
        const std::string& state = run.state;
        std::size_t from = after.empty() ? 0 : state.find("\"" + after + "\"");
        std::size_t at = state.find("\"" + key + "\": ", from);
        if (at == std::string::npos) return -99999;
        return std::stol(state.substr(at + key.size() + 4));
    }
    std::string text(const std::string& key, std::size_t skip = 0) const {
        const std::string& state = run.state;
        std::size_t at = 0;
        for (std::size_t i = 0; i <= skip; ++i) {
            at = state.find("\"" + key + "\": \"", i == 0 ? 0 : at + 1);
            if (at == std::string::npos) return "<none>";
        }
        std::size_t begin = at + key.size() + 5;
        return state.substr(begin, state.find('"', begin) - begin);
    }
    std::pair<long, long> menuCursor() const { return {number("x", "menuCursor"), number("y", "menuCursor")}; }
    HighScoreTable table(const char* name) const {
        Game reader(drive->path());
        reader.files().chdir("KORVALIX");
        return readHighScoreTable(reader, name);
    }
};

// Plays the program headless on a copy of the ready drive (the run may
// write the tables) with the given script.
FrontEndRun play(const std::string& script) {
    FrontEndRun played;
    played.run = runHeadless(*played.drive, "seed=1\n" + script);
    EXPECT_EQ(played.run.status, 0) << played.run.errors;
    return played;
}

TEST(FrontEndRun, TheMenuMovesTheCursorAndIgnoresKeysThatChooseNothing) {
    const struct {
        const char* script;
        long x, y;
    } cases[] = {
        {"left*3", 129, 100},
        {"right*2 enter", 164, 100},
        {"left*19 space", 17, 100},
        {"left*40 up*40", 10, 90},
        {"right*40 down*40", 310, 190},
        // Every sub-screen comes back to a fresh title.
        {"left*8 down*5 space esc idle", 150, 100},
        {"left down*5 space esc idle", 150, 100},
        {"right*2 down*5 space esc idle", 150, 100},
        {"down*8 space esc idle", 150, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        FrontEndRun r = play(c.script);
        EXPECT_EQ(r.menuCursor(), std::make_pair(c.x, c.y));
        EXPECT_EQ(r.text("picture"), "alku.gif");
        EXPECT_EQ(r.number("playerCount"), 0);
        EXPECT_EQ(r.number("frames"), 0);
    }
}

TEST(FrontEndRun, QuitEndsTheProgramBeforeTheScriptDoes) {
    FrontEndRun r = play("right*2 down*8 space idle*5");
    EXPECT_EQ(r.number("polls"), 11);
    EXPECT_EQ(r.drive->get("KORVALIX/scores.1"), fileBytes(readyDrive() / "KORVALIX/scores.1"));
}

TEST(FrontEndRun, GamesBeginThroughTheNamePromptsAndTheFirstBriefing) {
    FrontEndRun one = play("left*3 enter enter space \"  Ace\" enter esc space idle*10");
    EXPECT_EQ(one.number("playerCount"), 1);
    EXPECT_EQ(one.text("name"), "Ace");
    EXPECT_EQ(one.number("skyColour"), 3);
    // Ten whole frames, and the eleventh begun when the script ran out.
    EXPECT_EQ(one.number("frames"), 11);
    EXPECT_EQ(one.menuCursor(), std::make_pair(129L, 100L));

    FrontEndRun two = play("right*2 space enter \"Ann\" enter \"Bob\" enter space idle*10");
    EXPECT_EQ(two.number("playerCount"), 2);
    EXPECT_EQ(two.text("name"), "Ann");
    EXPECT_EQ(two.text("name", 1), "Bob");
    EXPECT_EQ(two.number("frames"), 11);
}

TEST(FrontEndRun, ACrashEndsOnTheCrashPictureWithTheScoreRecorded) {
    // Firing all the way until the enemies bring the helicopter down.
    FrontEndRun r = play("left*3 enter space \"Ace\" enter space space*2000 idle*30000");
    ASSERT_EQ(r.text("picture"), "pam.gif");
    const long score = r.number("score");
    EXPECT_GT(score, 0);
    HighScoreTable table = r.table("scores.1");
    auto row = std::find_if(table.begin(), table.end(), [](const HighScoreRow& row) { return row.name == "Ace"; });
    ASSERT_NE(row, table.end());
    EXPECT_EQ(row->score, score);
    EXPECT_EQ(r.drive->get("KORVALIX/scores.2"), fileBytes(readyDrive() / "KORVALIX/scores.2"));

    // Esc leaves the crash for a fresh title.
    FrontEndRun back = play("left*3 enter space \"Ace\" enter space space*2000 idle*30000 esc idle");
    EXPECT_EQ(back.text("picture"), "alku.gif");
    EXPECT_EQ(back.menuCursor(), std::make_pair(150L, 100L));
}

TEST(FrontEndRun, AParachuteLandingRestartsTheMissionWithTheScoreRecorded) {
    // Score a little, eject, and wait for the empty helicopter to be shot down.
    const std::string game = "left*3 enter space \"Ace\" enter space space*1000 insert idle*5000";
    FrontEndRun landed = play(game);
    ASSERT_EQ(landed.text("picture"), "laskuv.gif");
    const long score = landed.number("score");
    EXPECT_GT(score, 0);

    FrontEndRun flying = play(game + " space idle*5");
    EXPECT_EQ(flying.number("score"), 0);
    EXPECT_EQ(flying.number("waveNumber"), 0);
    // The landing frame runs its wave timer too, then five more frames.
    EXPECT_EQ(flying.number("waveTimer"), 194);
    EXPECT_EQ(flying.number("energy"), 1500);
    EXPECT_EQ(flying.number("ejectState"), 0);
    HighScoreTable table = flying.table("scores.1");
    auto row = std::find_if(table.begin(), table.end(), [](const HighScoreRow& row) { return row.name == "Ace"; });
    ASSERT_NE(row, table.end());
    EXPECT_EQ(row->score, score);
}

}  // namespace
}  // namespace korvalix::testing
