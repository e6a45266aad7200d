#include "frontend/high_scores.hpp"

#include "frontend_fixture.hpp"
#include "platform/host_files.hpp"

namespace korvalix::testing {
namespace {

using Rows = std::vector<HighScoreRow>;

Rows rowsOf(const HighScoreTable& table) { return Rows(table.begin(), table.end()); }

const Rows soloRows = {{500, "Aino"}, {400, "Bert"}, {400, "Cleo"}, {300, "Dan"}, {250, "Eeva"},
                       {200, "Finn"}, {150, "Gus"},  {100, "Heli"}, {50, "Ilja"}, {10, "Juho"}};

class HighScoresTest : public FrontEndTest {};

struct RecordCase {
    const char* what;
    int16_t players;
    int16_t score;
    const char* name1;
    const char* name2;
    Rows expected;  // empty: the file keeps its bytes
};

TEST_F(HighScoresTest, RecordHighScoreInsertsBelowEveryEqualScoreAndDropsRankX) {
    const RecordCase cases[] = {
        {"above every score", 1, 600, "Zed", "",
         {{600, "Zed"}, {500, "Aino"}, {400, "Bert"}, {400, "Cleo"}, {300, "Dan"}, {250, "Eeva"}, {200, "Finn"},
          {150, "Gus"}, {100, "Heli"}, {50, "Ilja"}}},
        {"equal to rank I", 1, 500, "Zed", "",
         {{500, "Aino"}, {500, "Zed"}, {400, "Bert"}, {400, "Cleo"}, {300, "Dan"}, {250, "Eeva"}, {200, "Finn"},
          {150, "Gus"}, {100, "Heli"}, {50, "Ilja"}}},
        {"tied with two rows", 1, 400, "Zed", "",
         {{500, "Aino"}, {400, "Bert"}, {400, "Cleo"}, {400, "Zed"}, {300, "Dan"}, {250, "Eeva"}, {200, "Finn"},
          {150, "Gus"}, {100, "Heli"}, {50, "Ilja"}}},
        {"just above rank X", 1, 11, "Zed", "",
         {{500, "Aino"}, {400, "Bert"}, {400, "Cleo"}, {300, "Dan"}, {250, "Eeva"}, {200, "Finn"}, {150, "Gus"},
          {100, "Heli"}, {50, "Ilja"}, {11, "Zed"}}},
        {"an empty name", 1, 600, "", "",
         {{600, ""}, {500, "Aino"}, {400, "Bert"}, {400, "Cleo"}, {300, "Dan"}, {250, "Eeva"}, {200, "Finn"},
          {150, "Gus"}, {100, "Heli"}, {50, "Ilja"}}},
        {"equal to rank X", 1, 10, "Zed", "", {}},
        {"below rank X", 1, 3, "Zed", "", {}},
        {"below zero", 1, -5, "Zed", "", {}},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("scores.1", soloTable);
        state().playerCount = c.players;
        state().score = c.score;
        state().pilots[0].name = c.name1;
        state().pilots[1].name = c.name2;
        recordHighScore(*game);
        if (c.expected.empty())
            EXPECT_EQ(readFile("scores.1"), soloTable);
        else
            EXPECT_EQ(rowsOf(readHighScoreTable(*game, "scores.1")), c.expected);
        EXPECT_EQ(readFile("scores.2"), pairTable);
    }
}

// Another game on the drive holds the tables past this game's patience: the
// score is not dropped, the player is told, and it goes in at the next try
// (the next score entered, or the end of the run) in the order played.
TEST_F(HighScoresTest, AScoreWhoseTableIsHeldWaitsForTheNextTry) {
    game->tablePatience = std::chrono::milliseconds(30);
    auto enter = [&](int16_t score, const char* name) {
        state().playerCount = 1;
        state().score = score;
        state().pilots[0].name = name;
        recordHighScore(*game);
    };
    {
        const HostFolder drive = HostFolder::open(this->drive);
        const DriveLock otherGame(drive, std::chrono::milliseconds(0));
        ASSERT_TRUE(otherGame.held());
        ::testing::internal::CaptureStderr();
        enter(600, "Zed\x1b[2J");
        enter(450, "Yan");
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(readFile("scores.1"), soloTable);
        ASSERT_EQ(game->waitingScores.size(), 2u);
        EXPECT_NE(told.find("the score 600 of \"Zed\\x1b[2J\" for scores.1 waits"), std::string::npos) << told;
        EXPECT_NE(told.find("the score 450 of \"Yan\""), std::string::npos) << told;
        EXPECT_EQ(told.find('\x1b'), std::string::npos);
    }
    enter(420, "Xu");
    EXPECT_TRUE(game->waitingScores.empty());
    EXPECT_EQ(rowsOf(readHighScoreTable(*game, "scores.1")),
              (Rows{{600, "Zed\x1b[2J"}, {500, "Aino"}, {450, "Yan"}, {420, "Xu"}, {400, "Bert"}, {400, "Cleo"},
                    {300, "Dan"}, {250, "Eeva"}, {200, "Finn"}, {150, "Gus"}}));

    // Held to the end of the run: the last try names what is lost.
    const HostFolder drive = HostFolder::open(this->drive);
    const DriveLock otherGame(drive, std::chrono::milliseconds(0));
    ::testing::internal::CaptureStderr();
    enter(700, "Wes");
    enterWaitingScoresAtEnd(*game);
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("the score 700 of \"Wes\" for scores.1 could not be entered"), std::string::npos) << told;
    EXPECT_TRUE(game->waitingScores.empty());
}

TEST_F(HighScoresTest, ScoresOutOfOrderAreNotSorted) {
    writeFile("scores.1",
              " 300           100           400           50            30           "
              " 20            10            5             2             1 \r\nA\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\nI\r\nJ\r\n");
    state().playerCount = 1;
    state().score = 200;
    state().pilots[0].name = "Zed";
    recordHighScore(*game);
    const Rows expected = {{300, "A"}, {200, "Zed"}, {100, "B"}, {400, "C"}, {50, "D"},
                           {30, "E"},  {20, "F"},    {10, "G"},  {5, "H"},   {2, "I"}};
    EXPECT_EQ(rowsOf(readHighScoreTable(*game, "scores.1")), expected);
}

TEST_F(HighScoresTest, TwoPlayerGamesJoinTheNamesInTheirOwnTable) {
    state().playerCount = 2;
    state().score = 650;
    state().pilots[0].name = "Ann";
    state().pilots[1].name = "Bob";
    recordHighScore(*game);
    HighScoreTable pairs = readHighScoreTable(*game, "scores.2");
    EXPECT_EQ(pairs[3], (HighScoreRow{650, "Ann & Bob"}));
    EXPECT_EQ(pairs[9], (HighScoreRow{100, "Q & R"}));
    EXPECT_EQ(readFile("scores.1"), soloTable);

    // Two empty names are stored as the bare joint, which reads back as "&".
    state().pilots[0].name.clear();
    state().pilots[1].name.clear();
    state().score = 2000;
    recordHighScore(*game);
    EXPECT_NE(readFile("scores.2").find("\r\n & \r\nA & B\r\n"), std::string::npos);
    EXPECT_EQ(readHighScoreTable(*game, "scores.2")[0], (HighScoreRow{2000, "&"}));
}

TEST_F(HighScoresTest, TablesAreWrittenInTheFixedLayout) {
    HighScoreTable table;
    const int16_t scores[10] = {32767, -32768, 0, 5, -1, 10000, 42, 7, 3, 1};
    for (int rank = 0; rank < 10; ++rank) table[rank] = {scores[rank], "pilot " + std::to_string(rank + 1)};
    table[4].name.clear();
    writeHighScoreTable(*game, "scores.1", table);

    const std::string expected =
        " 32767        -32768         0             5            -1            "
        " 10000         42            7             3             1 \r\n"
        "pilot 1\r\npilot 2\r\npilot 3\r\npilot 4\r\n\r\npilot 6\r\npilot 7\r\npilot 8\r\npilot 9\r\npilot 10\r\n";
    EXPECT_EQ(readFile("scores.1"), expected);
    EXPECT_EQ(expected.find(" 1 \r\n"), 126u);
    EXPECT_EQ(rowsOf(readHighScoreTable(*game, "scores.1")), rowsOf(table));

    // The installed layout reads back and writes out byte for byte.
    writeHighScoreTable(*game, "scores.2", readHighScoreTable(*game, "scores.2"));
    EXPECT_EQ(readFile("scores.2"), pairTable);
}

TEST_F(HighScoresTest, TablesReadTheSameWhateverTheirLayout) {
    const std::string names = "Aino\r\nBert\r\nCleo\r\nDan\r\nEeva\r\nFinn\r\nGus\r\nHeli\r\nIlja\r\nJuho\r\n";
    const struct {
        const char* what;
        std::string text;
    } layouts[] = {
        {"as written", soloTable},
        {"scores over several lines", "500 400 400\r\n300 250\r\n\r\n200 150 100 50 10\r\n" + names},
        {"scores separated by commas", "500,400,400,300,250,200,150,100,50,10\r\n" + names},
        {"blanks around commas", "  500 , 400,400 ,300,250,200,150,100,50,10  \r\n" + names},
        {"blanks around names", std::string(soloTable).replace(soloTable.find("Aino"), 4, "   Aino  ")},
        {"lines after the tenth name", soloTable + "Kalle\r\n99\r\n"},
        {"an end-of-file byte after the last name", soloTable + "\x1a" + "Kalle\r\n"},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.what);
        writeFile("scores.1", layout.text);
        EXPECT_EQ(rowsOf(readHighScoreTable(*game, "scores.1")), soloRows);
    }
}

TEST_F(HighScoresTest, BadTablesFailAndRecordingLeavesThemAsTheyWere) {
    const struct {
        const char* what;
        std::string text;
        const char* failure;
    } bad[] = {
        {"nine names", soloTable.substr(0, soloTable.rfind("Juho")), Failure::inputPastEnd},
        {"an end-of-file byte among the names", std::string(soloTable).insert(soloTable.find("Finn"), "\x1a"),
         Failure::inputPastEnd},
        {"a score too large", "40000" + soloTable.substr(4), Failure::overflow},
        {"nothing at all", "", Failure::inputPastEnd},
    };
    state().playerCount = 1;
    state().score = 1000;
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        writeFile("scores.1", c.text);
        try {
            recordHighScore(*game);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what(), c.failure);
        }
        EXPECT_EQ(readFile("scores.1"), c.text);
        EXPECT_FALSE(game->files().isOpen());
    }
    std::filesystem::remove(drive / "scores.1");
    try {
        recordHighScore(*game);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), Failure::fileNotFound);
    }
    EXPECT_FALSE(std::filesystem::exists(drive / "scores.1"));
}

TEST_F(HighScoresTest, ShowHighScoresListsBothTablesUntilEsc) {
    writeFile("scores.1", std::string(soloTable).replace(soloTable.find("Juho"), 4, ""));
    script({"a", keys::space, keys::enter, keys::esc});
    EXPECT_EQ(run(showHighScores), std::nullopt);

    EXPECT_EQ(textAt(screen(), 1, 1, 28), "One player game high score !");
    EXPECT_EQ(colourAt(screen(), 1, 1), 200);
    EXPECT_EQ(textAt(screen(), 2, 1, 18), "I   : Aino   500  ");
    EXPECT_EQ(textAt(screen(), 10, 1, 18), "IX  : Ilja   50   ");
    // An empty name leaves the label, the two blanks and the score.
    EXPECT_EQ(textAt(screen(), 11, 1, 14), "X   :    10   ");
    EXPECT_EQ(textAt(screen(), 12, 1, 40), std::string(40, ' '));
    EXPECT_EQ(textAt(screen(), 13, 1, 28), "Two player game high score !");
    EXPECT_EQ(textAt(screen(), 14, 1, 18), "I   : A & B   900 ");
    EXPECT_EQ(textAt(screen(), 23, 1, 18), "X   : S & T   0   ");
    // The rest of the screen was cleared.
    EXPECT_EQ(screen().pixel(319, 199), 0);

    // Only Esc leaves.
    script({keys::space, keys::enter, "q"});
    EXPECT_EQ(run(showHighScores), 0);
}

TEST_F(HighScoresTest, AMissingSecondTableFailsWithTheFirstOnTheScreen) {
    std::filesystem::remove(drive / "scores.2");
    script({keys::esc});
    try {
        showHighScores(*game);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), Failure::fileNotFound);
    }
    EXPECT_EQ(textAt(screen(), 2, 1, 10), "I   : Aino");
}

}  // namespace
}  // namespace korvalix::testing
