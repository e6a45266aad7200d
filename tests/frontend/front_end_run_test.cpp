// The front end driven through the program itself, headless: a key script
// in, the state dump and the drive's files out.
#include <gtest/gtest.h>

#include "support/file_bytes.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "frontend/high_scores.hpp"
#include "game/game.hpp"

namespace korvalix::testing {
namespace {

namespace fs = std::filesystem;


struct ProgramRun {
    int status = -1;
    fs::path dir;
    std::string state;

    // The first number or text after `"key": `, searched from `after` on.
    long number(const std::string& key, const std::string& after = "") const {
        std::size_t from = after.empty() ? 0 : state.find("\"" + after + "\"");
        std::size_t at = state.find("\"" + key + "\": ", from);
        if (at == std::string::npos) return -99999;
        return std::stol(state.substr(at + key.size() + 4));
    }
    std::string text(const std::string& key, std::size_t skip = 0) const {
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
        Game reader(dir / "drive");
        reader.files().chdir("KORVALIX");
        return readHighScoreTable(reader, name);
    }
};

// Runs the program headless on a copy of the ready drive (the run may write
// the tables) with the given script.
ProgramRun runScript(const std::string& name, const std::string& script) {
    ProgramRun run;
    run.dir = fs::temp_directory_path() / ("korvalix-front-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(run.dir);
    fs::create_directories(run.dir);
    fs::copy(KORVALIX_TEST_DRIVE, run.dir / "drive", fs::copy_options::recursive);
    std::ofstream(run.dir / "script.txt") << "seed=1\n" << script << "\n";
    const std::string command = std::string(KORVALIX_BINARY) + " --headless --drive " + (run.dir / "drive").string() +
                                " --script " + (run.dir / "script.txt").string() + " --dump-state " +
                                (run.dir / "state.json").string() + " 2>" + (run.dir / "stderr.txt").string();
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.state = fileBytes(run.dir / "state.json");
    return run;
}

class FrontEndRunTest : public ::testing::Test {
protected:
    ProgramRun play(const std::string& script) {
        runs.push_back(runScript(std::to_string(runs.size()), script));
        ProgramRun& last = runs.back();
        EXPECT_EQ(last.status, 0) << fileBytes(last.dir / "stderr.txt");
        return last;
    }
    void TearDown() override {
        for (const ProgramRun& r : runs) fs::remove_all(r.dir);
    }
    std::vector<ProgramRun> runs;
};

TEST_F(FrontEndRunTest, TheMenuMovesTheCursorAndIgnoresKeysThatChooseNothing) {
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
        ProgramRun r = play(c.script);
        EXPECT_EQ(r.menuCursor(), std::make_pair(c.x, c.y));
        EXPECT_EQ(r.text("picture"), "alku.gif");
        EXPECT_EQ(r.number("playerCount"), 0);
        EXPECT_EQ(r.number("frames"), 0);
    }
}

TEST_F(FrontEndRunTest, QuitEndsTheProgramBeforeTheScriptDoes) {
    ProgramRun r = play("right*2 down*8 space idle*5");
    EXPECT_EQ(r.number("polls"), 11);
    EXPECT_EQ(fileBytes(r.dir / "drive/KORVALIX/scores.1"), fileBytes(fs::path(KORVALIX_TEST_DRIVE) / "KORVALIX/scores.1"));
}

TEST_F(FrontEndRunTest, GamesBeginThroughTheNamePromptsAndTheFirstBriefing) {
    ProgramRun one = play("left*3 enter enter space \"  Ace\" enter esc space idle*10");
    EXPECT_EQ(one.number("playerCount"), 1);
    EXPECT_EQ(one.text("name"), "Ace");
    EXPECT_EQ(one.number("skyColour"), 3);
    // Ten whole frames, and the eleventh begun when the script ran out.
    EXPECT_EQ(one.number("frames"), 11);
    EXPECT_EQ(one.menuCursor(), std::make_pair(129L, 100L));

    ProgramRun two = play("right*2 space enter \"Ann\" enter \"Bob\" enter space idle*10");
    EXPECT_EQ(two.number("playerCount"), 2);
    EXPECT_EQ(two.text("name"), "Ann");
    EXPECT_EQ(two.text("name", 1), "Bob");
    EXPECT_EQ(two.number("frames"), 11);
}

TEST_F(FrontEndRunTest, ACrashEndsOnTheCrashPictureWithTheScoreRecorded) {
    // Firing all the way until the enemies bring the helicopter down.
    ProgramRun r = play("left*3 enter space \"Ace\" enter space space*2000 idle*30000");
    ASSERT_EQ(r.text("picture"), "pam.gif");
    const long score = r.number("score");
    EXPECT_GT(score, 0);
    HighScoreTable table = r.table("scores.1");
    auto row = std::find_if(table.begin(), table.end(), [](const HighScoreRow& row) { return row.name == "Ace"; });
    ASSERT_NE(row, table.end());
    EXPECT_EQ(row->score, score);
    EXPECT_EQ(fileBytes(r.dir / "drive/KORVALIX/scores.2"), fileBytes(fs::path(KORVALIX_TEST_DRIVE) / "KORVALIX/scores.2"));

    // Esc leaves the crash for a fresh title.
    ProgramRun back = play("left*3 enter space \"Ace\" enter space space*2000 idle*30000 esc idle");
    EXPECT_EQ(back.text("picture"), "alku.gif");
    EXPECT_EQ(back.menuCursor(), std::make_pair(150L, 100L));
}

TEST_F(FrontEndRunTest, AParachuteLandingRestartsTheMissionWithTheScoreRecorded) {
    // Score a little, eject, and wait for the empty helicopter to be shot down.
    const std::string game = "left*3 enter space \"Ace\" enter space space*1000 insert idle*5000";
    ProgramRun landed = play(game);
    ASSERT_EQ(landed.text("picture"), "laskuv.gif");
    const long score = landed.number("score");
    EXPECT_GT(score, 0);

    ProgramRun flying = play(game + " space idle*5");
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
