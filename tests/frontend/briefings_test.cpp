#include "frontend/briefings.hpp"

#include "frontend_fixture.hpp"

namespace korvalix::testing {
namespace {

class BriefingsTest : public FrontEndTest {};

// The cells a text covers; the picture stays beyond them.
std::string shown(const Screen& screen, int row, std::string_view text) {
    return textAt(screen, row, 1, static_cast<int>(text.size()));
}

TEST_F(BriefingsTest, EachMissionIsBriefedOnTheMapUntilTheSpaceBar) {
    const struct {
        int16_t waveNumber;
        const char* title;
        const char* lines[3];
        int markerX, markerY;
        int16_t skyAfter;
    } cases[] = {
        {0, "mission 1  Ulan-Bator Mongolia",
         {"Local people are being attacked by    ", "Mutants. They need your help          ",
          "Good luck !                 space bar."},
         255, 50, 3},
        {3, "mission 2 Sydney Australia",
         {"Mutants are gathering forces for mass ", "attack. You must break out their plans",
          "just shoot them !                 esc."},
         300, 150, 6},
        {8, "mission 3 Tampere Finland",
         {"The local nerds are trying to shoot   ", "mutants with their phasers unfortu-   ",
          "nately no resulst goto help them  esc."},
         186, 37, 9},
        {14, "mission 4 Windhoek Namibia",
         {"There are some fleets of mutants on   ", "desert. They must be eliminated other-",
          "wise. They will clone them selfes esc."},
         168, 147, 3},
        {20, "mission 5 X-place Peru",
         {"Okay we have found their secret base", "This is it their headleader are there",
          "is huge bio trash eye dude.      esc."},
         69, 107, 6},
        // The closing screen keeps mission 5's sky and its marker lies off the map.
        {29, "The End",
         {"The Earth is now totally mutant free ", "zone. Thanks to you for saving Earth ",
          "Have A nice day ! and Peace man !    "},
         -100, -100, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        state().waveNumber = c.waveNumber;
        state().skyColour = 6;
        // Esc and Enter do not go on, even where the last line says "esc.".
        script({keys::esc, keys::enter, "x", keys::space});
        const double start = seconds();
        EXPECT_EQ(run(briefMission), std::nullopt);
        EXPECT_EQ(game->machine.lastPicture, "maailma.gif");
        EXPECT_EQ(game->keyboard().polls(), 4 * (&c - cases + 1));
        EXPECT_EQ(shown(screen(), 20, c.title), c.title);
        EXPECT_EQ(colourAt(screen(), 20, 1), 200);
        for (int line = 0; line < 3; ++line) {
            EXPECT_EQ(shown(screen(), 21 + line, c.lines[line]), c.lines[line]) << "line " << line + 1;
            EXPECT_EQ(colourAt(screen(), 21 + line, 1), 255);
        }
        if (c.markerX > 0) {
            EXPECT_EQ(screen().pixel(c.markerX + 5, c.markerY), 5);
        }
        EXPECT_EQ(state().skyColour, c.skyAfter);
        // Three lines of forty typing steps, each followed by 30000 empty iterations.
        EXPECT_GE(seconds() - start, 3 * 40 * 30000 * double(cost::emptyLoopIteration) / cost::second);
    }
}

TEST_F(BriefingsTest, TheBannerIsTypedOverThePlayfieldAndWaitsForEsc) {
    screen().setView(1, 1, 319, 199, 9, 9);
    state().skyColour = 9;
    script({keys::space, keys::enter, "x"});
    EXPECT_EQ(run(missionAccomplished), 0);

    script({keys::space, keys::esc});
    const double start = seconds();
    EXPECT_EQ(run(missionAccomplished), std::nullopt);
    EXPECT_EQ(textAt(screen(), 12, 10, 22), "Mission accomplished !");
    EXPECT_EQ(colourAt(screen(), 12, 10), 255);
    // Nothing else is cleared: the sky stands around the banner.
    EXPECT_EQ(screen().pixel(9 * 8 - 1, 11 * 8), 9);
    EXPECT_EQ(screen().pixel(31 * 8, 11 * 8), 9);
    EXPECT_EQ(state().skyColour, 9);
    EXPECT_GE(seconds() - start, 22 * 32000 * double(cost::emptyLoopIteration) / cost::second);
}

TEST_F(BriefingsTest, TypingReprintsTheGrowingTextAndTakesEveryStep) {
    // A text shorter than the steps is whole after its length; the steps
    // after it only take time.
    const double start = seconds();
    typeText(*game, "abc", 5, 3, 2, 1000);
    EXPECT_EQ(textAt(screen(), 5, 3, 3), "ab ");
    typeText(*game, "abc", 5, 3, 6, 1000);
    EXPECT_EQ(textAt(screen(), 5, 3, 4), "abc ");
    EXPECT_EQ(screen().textRow(), 6);
    EXPECT_GE(seconds() - start, 8 * 1000 * double(cost::emptyLoopIteration) / cost::second);
}

}  // namespace
}  // namespace korvalix::testing
