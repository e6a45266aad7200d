/*
 * Tests how a typed line becomes a player name: first the parsing alone through takeNameField,
 * then the prompts with echo, editing and repeated asking, and last the way of a name into a
 * high-score table and back. playerCount has to be set before enterNames runs, because it decides
 * how many names are asked for and how long they may be. Accepted names end up in state().pilots,
 * from where recordHighScore takes them.
 */
#include "frontend/player_names.hpp"

#include "frontend/high_scores.hpp"
#include "frontend/line_input.hpp"
#include "frontend_fixture.hpp"

namespace korvalix::testing {
namespace {

class PlayerNamesTest : public FrontEndTest {
protected:
    // The keys of a typed text, one poll each.
    static std::vector<KeyString> typed(std::string_view text) {
        std::vector<KeyString> keys;
        for (char c : text) keys.push_back(KeyString(1, c));
        return keys;
    }
    static std::vector<KeyString> line(std::string_view text) {
        std::vector<KeyString> keys = typed(text);
        keys.push_back(keys::enter);
        return keys;
    }
    static std::vector<KeyString> join(std::initializer_list<std::vector<KeyString>> parts) {
        std::vector<KeyString> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    }
};

TEST(NameFieldTest, ATypedLineIsOneFieldOrIsAskedForAgain) {
    // std::nullopt means the line is refused and asked for again, while an empty string is a valid
    // name. Blanks around a field are dropped but kept between quotes. A quote counts as an
    // opening one only at the start of the field, so Bob's "plane" keeps its quotes.
    const struct {
        const char* typed;
        std::optional<std::string> name;
    } cases[] = {
        {"Bob", "Bob"},
        {"   Bob  ", "Bob"},
        {"", ""},
        {"    ", ""},
        {"Bob Ann", "Bob Ann"},
        {"Bob's \"plane\"", "Bob's \"plane\""},
        {"\"  Bob  \"", "  Bob  "},
        {"  \"Bob Ann\"  ", "Bob Ann"},
        {"\"Bob", "Bob"},
        {"Bob,Ann", std::nullopt},
        {",", std::nullopt},
        {"\"Bob\",Ann", std::nullopt},
        {"\"Bob\" x,Ann", std::nullopt},
        // Text after the closing quote is dropped.
        {"\"AB\"CD", "AB"},
        {"\"Bob\" Ann", "Bob"},
        {"\"\"Bob", ""},
        // Between quotes a comma would still split the name when its table is
        // read back, so it is refused as well.
        {"\"Bob, Ann\"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(takeNameField(c.typed), c.name);
    }
}

TEST_F(PlayerNamesTest, OnePlayerGivesOneNameAtRowFour) {
    state().playerCount = 1;
    state().pilots[1].name = "kept";
    script(line("   Bob"));
    EXPECT_EQ(run(enterNames), std::nullopt);
    EXPECT_EQ(state().pilots[0].name, "Bob");
    EXPECT_EQ(state().pilots[1].name, "kept");
    EXPECT_EQ(game->machine.lastPicture, "nimet.gif");
    // The echo keeps the three blanks as typed; only the stored name is trimmed.
    EXPECT_EQ(textAt(screen(), 4, 2, 21), "player 1 name:    Bob");
    EXPECT_EQ(colourAt(screen(), 4, 2), 3);
    // Row 6 stays as the picture left it.
    EXPECT_EQ(screen().pixel(8, 5 * 8), 4);
    EXPECT_EQ(screen().textRow(), 5);
    EXPECT_EQ(screen().textColumn(), 1);
}

TEST_F(PlayerNamesTest, TwoPlayersGiveTwoNamesTheSecondPromptAsking) {
    state().playerCount = 2;
    script(join({line("Ann"), line("")}));
    EXPECT_EQ(run(enterNames), std::nullopt);
    EXPECT_EQ(state().pilots[0].name, "Ann");
    // An empty line is accepted as a name and does not bring the prompt back.
    EXPECT_EQ(state().pilots[1].name, "");
    EXPECT_EQ(textAt(screen(), 4, 2, 18), "player 1 name: Ann");
    EXPECT_EQ(screen().pixel(19 * 8, 3 * 8 + 4), 4);  // no question mark after the first
    EXPECT_EQ(textAt(screen(), 6, 2, 17), "player 2 name: ? ");
}

TEST_F(PlayerNamesTest, BackspaceEditsTheEchoedLine) {
    state().playerCount = 1;
    // Bxx less two characters is B; Left, Tab and Esc add nothing; ob makes Bob, Backspace leaves
    // Bo, and the last b with Enter gives Bob.
    script(join({typed("Bxx"), {keys::backspace, keys::backspace, keys::left, keys::tab, keys::esc}, typed("ob"),
                 {keys::backspace}, line("b")}));
    EXPECT_EQ(run(enterNames), std::nullopt);
    EXPECT_EQ(state().pilots[0].name, "Bob");
    // The prompt starts at column 2 and is 15 characters long, so the typed text begins at column
    // 17.
    EXPECT_EQ(textAt(screen(), 4, 17, 3), "Bob");

    // Backspace on an empty line removes nothing of the prompt.
    script(join({{keys::backspace, keys::backspace}, line("Al")}));
    EXPECT_EQ(run(enterNames), std::nullopt);
    EXPECT_EQ(textAt(screen(), 4, 2, 17), "player 1 name: Al");
}

TEST_F(PlayerNamesTest, ALineThatIsNotOneNameIsAskedForAgainBelow) {
    state().playerCount = 1;
    // A refused line costs three rows: Enter moves to row 5, the message stands on row 6 and the
    // new prompt on row 7, now from column 1. The second refusal repeats this with rows 9 and 10.
    script(join({line("Bob,Ann"), line("\"Bob, Ann\""), line("Bob Ann")}));
    EXPECT_EQ(run(enterNames), std::nullopt);
    EXPECT_EQ(state().pilots[0].name, "Bob Ann");
    EXPECT_EQ(textAt(screen(), 4, 2, 22), "player 1 name: Bob,Ann");
    EXPECT_EQ(textAt(screen(), 6, 1, 15), "Redo from start");
    EXPECT_EQ(textAt(screen(), 7, 1, 25), "player 1 name: \"Bob, Ann\"");
    EXPECT_EQ(textAt(screen(), 9, 1, 15), "Redo from start");
    EXPECT_EQ(textAt(screen(), 10, 1, 22), "player 1 name: Bob Ann");

    // Asked again past the last row, the prompts scroll up and go on.
    std::vector<KeyString> keys;
    // Twelve refusals at three rows each would carry the prompt from row 4 to row 40, far past the
    // bottom, so the screen has to scroll on the way.
    for (int attempt = 0; attempt < 12; ++attempt) keys = join({keys, line("a,b")});
    script(join({keys, line("Cy")}));
    EXPECT_EQ(run(enterNames), std::nullopt);
    EXPECT_EQ(state().pilots[0].name, "Cy");
    EXPECT_EQ(textAt(screen(), 24, 1, 17), "player 1 name: Cy");
    EXPECT_EQ(textAt(screen(), 23, 1, 15), "Redo from start");
}

TEST_F(PlayerNamesTest, NamesStopAtTheLongestTheTablesCanShow) {
    state().playerCount = 1;
    // Characters beyond the limit are dropped while the line stays open, and Enter still ends it.
    // With two players the limit is the shorter longestPairName, as both names share one table
    // row.
    script(line(std::string(30, 'a')));
    EXPECT_EQ(run(enterNames), std::nullopt);
    EXPECT_EQ(state().pilots[0].name, std::string(longestSoloName, 'a'));

    state().playerCount = 2;
    script(join({line(std::string(15, 'b')), line(std::string(15, 'c'))}));
    EXPECT_EQ(run(enterNames), std::nullopt);
    EXPECT_EQ(state().pilots[0].name, std::string(longestPairName, 'b'));
    EXPECT_EQ(state().pilots[1].name, std::string(longestPairName, 'c'));
}

// Whatever is typed at the prompts, the table it goes into reads back with
// every name in its place, and the longest names keep each row on one line.
TEST_F(PlayerNamesTest, EveryAcceptedNameKeepsItsTableIntact) {
    const struct {
        int16_t players;
        std::vector<KeyString> keys;
        const char* stored;
    } cases[] = {
        {1, join({line("\"Bob, Ann\""), line("\"Bob and Ann\"")}), "Bob and Ann"},
        {1, line("Bob's \"plane\""), "Bob's \"plane\""},
        {1, line(std::string(40, 'w')), "wwwwwwwwwwwwwwwwwwwwwwww"},
        {2, join({line(std::string(20, 'x')), line(std::string(20, 'y'))}), "xxxxxxxxxx & yyyyyyyyyy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Both tables are written afresh for each case, so that the new entry meets the same rows
        // and an earlier case's winner is gone.
        writeFile("scores.1", soloTable);
        writeFile("scores.2", pairTable);
        state().playerCount = c.players;
        // High enough to take the first place, which is why the name is looked up in table[0].
        state().score = 32000;
        script(c.keys);
        EXPECT_EQ(run(enterNames), std::nullopt);
        recordHighScore(*game);
        const char* file = c.players == 2 ? "scores.2" : "scores.1";
        HighScoreTable table = readHighScoreTable(*game, file);
        EXPECT_EQ(table[0].name, c.stored);
        // The last entry is the one to watch: a name that split into two fields or lost its line
        // end would shift the names behind it.
        EXPECT_EQ(table[9].name, c.players == 2 ? "Q & R" : "Ilja");
    }
    // Shows the files as the last case left them: the plain solo table, and the pair table headed
    // by two names cut to their full length.
    script({keys::esc});
    EXPECT_EQ(run(showHighScores), std::nullopt);
    // Rank II of each table still stands on its own row.
    EXPECT_EQ(textAt(screen(), 3, 1, 6), "II  : ");
    EXPECT_EQ(textAt(screen(), 14, 1, 6), "I   : ");
    EXPECT_EQ(textAt(screen(), 15, 1, 6), "II  : ");
    EXPECT_EQ(textAt(screen(), 23, 1, 6), "X   : ");
}

}  // namespace
}  // namespace korvalix::testing
