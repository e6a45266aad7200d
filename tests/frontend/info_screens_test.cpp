/*
 * Drives the help text, the key chart and the credits with scripted key polls, then reads the
 * screen back as text, colours and pixels. A test sets up files or state first, then the script,
 * then runs the screen and inspects what it left behind. std::nullopt is expected where the screen
 * returns by itself, and 0 where the script runs out while it still waits. Text rows and columns
 * count from 1, pixels from 0, eight to a character.
 */
#include "frontend/info_screens.hpp"

#include "frontend/credits.hpp"
#include "frontend_fixture.hpp"

namespace korvalix::testing {
namespace {

class InfoScreensTest : public FrontEndTest {};

TEST_F(InfoScreensTest, HelpShowsTwelveFieldsOfTheHelpFile) {
    const struct {
        const char* what;
        std::string file;
        std::vector<std::string> rows;  // rows 1 to 13 as shown
    } cases[] = {
        {"twelve lines", helpFile(12),
         {"help line 1", "help line 2", "help line 3", "help line 4", "help line 5", "help line 6", "help line 7",
          "help line 8", "help line 9", "help line 10", "help line 11", "help line 12", ""}},
        {"a comma splits a line",
         std::string(helpFile(12)).replace(helpFile(12).find("help line 3"), 11, "fly up,  fire"),
         {"help line 1", "help line 2", "fly up", "fire", "help line 4", "help line 5", "help line 6", "help line 7",
          "help line 8", "help line 9", "help line 10", "help line 11", ""}},
        {"thirteen lines", helpFile(13),
         {"help line 1", "help line 2", "help line 3", "help line 4", "help line 5", "help line 6", "help line 7",
          "help line 8", "help line 9", "help line 10", "help line 11", "help line 12", ""}},
        {"quotes, blanks and empty lines",
         "  \"say, hello\"  \r\n\r\n" + helpFile(10),
         {"say, hello", "", "help line 1", "help line 2", "help line 3", "help line 4", "help line 5", "help line 6",
          "help line 7", "help line 8", "help line 9", "help line 10", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("hlp.f", c.file);
        script({"a", keys::space, keys::esc});
        EXPECT_EQ(run(showHelpText), std::nullopt);
        for (int row = 1; row <= 13; ++row) {
            std::string expected = c.rows[row - 1];
            // Padding to the full 40 columns makes stray characters behind a short field fail as
            // well.
            expected.resize(40, ' ');
            EXPECT_EQ(textAt(screen(), row, 1, 40), expected) << "row " << row;
        }
        EXPECT_EQ(colourAt(screen(), 1, 1), 255);
        EXPECT_FALSE(game->files().isOpen());
    }
}

TEST_F(InfoScreensTest, HelpWithTooFewFieldsFails) {
    writeFile("hlp.f", helpFile(11));
    script({keys::esc});
    try {
        showHelpText(*game);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), Failure::inputPastEnd);
    }
    // The failure cuts the reading short, and the file has to be closed on that path too.
    EXPECT_FALSE(game->files().isOpen());
}

TEST_F(InfoScreensTest, KeyChartWaitsForEscAndLeavesTheSky) {
    state().skyColour = 6;
    script({keys::space, keys::enter, "k"});
    EXPECT_EQ(run(showKeys), 0);
    EXPECT_EQ(game->machine.lastPicture, "keys.gif");
    // Colour 7 comes from the picture and differs from the sky's 6, so the three keys before have
    // not cleared the chart.
    EXPECT_EQ(screen().pixel(160, 100), 7);

    script({keys::space, keys::esc});
    EXPECT_EQ(run(showKeys), std::nullopt);
    EXPECT_EQ(screen().pixel(0, 0), 6);
    EXPECT_EQ(screen().pixel(160, 100), 6);
    EXPECT_EQ(screen().pixel(319, 199), 6);
}

// The row a credit line is shown on.
struct CreditPlace {
    int line, row;
};

TEST_F(InfoScreensTest, CreditsWriteALineASecondOverThreePages) {
    // Without a key: 52 seconds, the last page still up.
    script(std::vector<KeyString>(52, keys::none));
    const double start = seconds();
    EXPECT_EQ(run(showCredits), std::nullopt);
    EXPECT_GE(seconds() - start, 52.0);
    EXPECT_LT(seconds() - start, 53.0);
    EXPECT_EQ(game->machine.lastPicture, "kopteri.gif");
    for (CreditPlace place : {CreditPlace{40, 1}, {41, 2}, {44, 5}, {51, 12}}) {
        SCOPED_TRACE(place.line);
        EXPECT_EQ(textAt(screen(), place.row, 18, creditWidth), creditLines[place.line - 1]);
    }
    EXPECT_EQ(colourAt(screen(), 1, 18), 50);
    // Rows 13 to 21 were wiped at the page change; the picture left of the
    // column was never touched.
    EXPECT_EQ(textAt(screen(), 21, 18, creditWidth), std::string(creditWidth, ' '));
    // Column 18 starts at pixel 17 * 8 = 136, so x 135 is the last pixel left of it; y 22 * 8 =
    // 176 is the top of row 23.
    EXPECT_EQ(screen().pixel(17 * 8 - 1, 0), 8);
    EXPECT_EQ(screen().pixel(0, 22 * 8), 8);
}

TEST_F(InfoScreensTest, CreditsStopAtEscAndPagesChangeAtLinesTwentyAndForty) {
    // Esc in the 23rd pass: lines 20 to 22 are the second page's first.
    std::vector<KeyString> keys(22, keys::none);
    keys.push_back(keys::esc);
    script(keys);
    const double start = seconds();
    EXPECT_EQ(run(showCredits), std::nullopt);
    EXPECT_LT(seconds() - start, 24.0);
    EXPECT_EQ(textAt(screen(), 1, 18, creditWidth), creditLines[19]);
    EXPECT_EQ(textAt(screen(), 2, 18, creditWidth), creditLines[20]);
    EXPECT_EQ(textAt(screen(), 3, 18, creditWidth), creditLines[21]);
    EXPECT_EQ(textAt(screen(), 4, 18, creditWidth), std::string(creditWidth, ' '));  // line 23 never came
    EXPECT_EQ(textAt(screen(), 19, 18, creditWidth), std::string(creditWidth, ' '));

    // Esc at once: nothing written.
    script({keys::esc});
    EXPECT_EQ(run(showCredits), std::nullopt);
    // Pixel 136 is the first one of the credit column. It still has the picture's colour, so Esc
    // is noticed before the column is touched.
    EXPECT_EQ(screen().pixel(17 * 8, 0), 8);
}

}  // namespace
}  // namespace korvalix::testing
