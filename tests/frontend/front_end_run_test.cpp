// The front end driven through the program itself, headless: a key script
// in, the state dump and the drive's files out.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "support/file_bytes.hpp"
#include "support/program_run.hpp"
#include "support/scratch_drive.hpp"
#include "support/state_json.hpp"

#include "frontend/high_scores.hpp"
#include "game/game.hpp"

namespace korvalix::testing {
namespace {

// One run of the program on a drive of its own, and what it left.
struct FrontEndRun {
    std::shared_ptr<ScratchDrive> drive = std::make_shared<ScratchDrive>();
    ProgramRun run;
    Json dump;  // the state dump, read back

    const Json& game() const { return dump["state"]; }
    const Json& pilot(int number) const { return game()["pilots"][static_cast<std::size_t>(number - 1)]; }
    std::pair<long, long> menuCursor() const {
        return {dump["menuCursor"]["x"].integer(), dump["menuCursor"]["y"].integer()};
    }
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
    if (!played.run.state.empty()) played.dump = parseJson(played.run.state);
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
        EXPECT_EQ(r.dump["picture"].text, "alku.gif");
        EXPECT_EQ(r.game()["playerCount"].integer(), 0);
        EXPECT_EQ(r.dump["frames"].integer(), 0);
    }
}

TEST(FrontEndRun, QuitEndsTheProgramBeforeTheScriptDoes) {
    FrontEndRun r = play("right*2 down*8 space idle*5");
    EXPECT_EQ(r.dump["polls"].integer(), 11);
    EXPECT_EQ(r.drive->get("KORVALIX/scores.1"), fileBytes(readyDrive() / "KORVALIX/scores.1"));
}

TEST(FrontEndRun, GamesBeginThroughTheNamePromptsAndTheFirstBriefing) {
    FrontEndRun one = play("left*3 enter enter space \"  Ace\" enter esc space idle*10");
    EXPECT_EQ(one.game()["playerCount"].integer(), 1);
    EXPECT_EQ(one.pilot(1)["name"].text, "Ace");
    EXPECT_EQ(one.game()["skyColour"].integer(), 3);
    // Ten whole frames, and the eleventh begun when the script ran out.
    EXPECT_EQ(one.dump["frames"].integer(), 11);
    EXPECT_EQ(one.menuCursor(), std::make_pair(129L, 100L));

    FrontEndRun two = play("right*2 space enter \"Ann\" enter \"Bob\" enter space idle*10");
    EXPECT_EQ(two.game()["playerCount"].integer(), 2);
    EXPECT_EQ(two.pilot(1)["name"].text, "Ann");
    EXPECT_EQ(two.pilot(2)["name"].text, "Bob");
    EXPECT_EQ(two.dump["frames"].integer(), 11);
}

TEST(FrontEndRun, ACrashEndsOnTheCrashPictureWithTheScoreRecorded) {
    // Firing all the way until the enemies bring the helicopter down.
    FrontEndRun r = play("left*3 enter space \"Ace\" enter space space*2000 idle*30000");
    ASSERT_EQ(r.dump["picture"].text, "pam.gif");
    const long score = r.game()["score"].integer();
    EXPECT_GT(score, 0);
    HighScoreTable table = r.table("scores.1");
    auto row = std::find_if(table.begin(), table.end(), [](const HighScoreRow& row) { return row.name == "Ace"; });
    ASSERT_NE(row, table.end());
    EXPECT_EQ(row->score, score);
    EXPECT_EQ(r.drive->get("KORVALIX/scores.2"), fileBytes(readyDrive() / "KORVALIX/scores.2"));

    // Esc leaves the crash for a fresh title.
    FrontEndRun back = play("left*3 enter space \"Ace\" enter space space*2000 idle*30000 esc idle");
    EXPECT_EQ(back.dump["picture"].text, "alku.gif");
    EXPECT_EQ(back.menuCursor(), std::make_pair(150L, 100L));
}

TEST(FrontEndRun, AParachuteLandingRestartsTheMissionWithTheScoreRecorded) {
    // Score a little, eject, and wait for the empty helicopter to be shot down.
    const std::string game = "left*3 enter space \"Ace\" enter space space*1000 insert idle*5000";
    FrontEndRun landed = play(game);
    ASSERT_EQ(landed.dump["picture"].text, "laskuv.gif");
    const long score = landed.game()["score"].integer();
    EXPECT_GT(score, 0);

    FrontEndRun flying = play(game + " space idle*5");
    EXPECT_EQ(flying.game()["score"].integer(), 0);
    EXPECT_EQ(flying.game()["waveNumber"].integer(), 0);
    // The landing frame runs its wave timer too, then five more frames.
    EXPECT_EQ(flying.game()["waveTimer"].integer(), 194);
    EXPECT_EQ(flying.pilot(1)["energy"].integer(), 1500);
    EXPECT_EQ(flying.pilot(1)["ejectState"].integer(), 0);
    HighScoreTable table = flying.table("scores.1");
    auto row = std::find_if(table.begin(), table.end(), [](const HighScoreRow& row) { return row.name == "Ace"; });
    ASSERT_NE(row, table.end());
    EXPECT_EQ(row->score, score);
}

}  // namespace
}  // namespace korvalix::testing
