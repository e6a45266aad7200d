#include "frontend/end_screens.hpp"

#include "frontend/high_scores.hpp"
#include "frontend_fixture.hpp"

namespace korvalix::testing {
namespace {

class EndScreensTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        GameState& s = state();
        s.playerCount = 1;
        s.skyColour = 6;
        s.score = 120;
        s.waveTimer = 77;
        s.pilots[0].name = "Pia";
        for (EnemyGroup& group : s.enemyGroups) group.enabled = 1;
        for (Pilot& pilot : s.pilots) {
            pilot.destroyed = 1;
            pilot.ejectState = 2;
            pilot.weaponLevel = 2;
            pilot.energy = -40;
            pilot.x = 33;
            pilot.y = 44;
        }
    }
};

TEST_F(EndScreensTest, ALandingRecordsTheScoreThenFliesOnInTheSky) {
    script({keys::esc, keys::space});
    EXPECT_EQ(run(endByParachute), std::nullopt);
    EXPECT_EQ(game->machine.lastPicture, "laskuv.gif");
    EXPECT_EQ(readHighScoreTable(*game, "scores.1")[7], (HighScoreRow{120, "Pia"}));
    EXPECT_EQ(state().score, 0);
    EXPECT_EQ(screen().pixel(0, 0), 6);
    EXPECT_EQ(screen().pixel(319, 199), 6);
    EXPECT_EQ(screen().pixel(160, 100), 6);
    // The palette stays the landing picture's.
    EXPECT_EQ(screen().palette()[5], (Rgb{5, 5, 5}));

    const Pilot& one = state().pilots[0];
    EXPECT_EQ(std::tie(one.ejectState, one.destroyed, one.x, one.y, one.energy, one.weaponLevel),
              std::make_tuple(0, 0, 100, 80, 1500, 0));
    // In a one-player game pilot 2 stays as it was but for its weapons.
    const Pilot& two = state().pilots[1];
    EXPECT_EQ(std::tie(two.ejectState, two.destroyed, two.x, two.y, two.energy, two.weaponLevel),
              std::make_tuple(2, 1, 33, 44, -40, 0));
}

TEST_F(EndScreensTest, InATwoPlayerGameOnlyTheEjectedPilotsFlyAgain) {
    state().playerCount = 2;
    state().pilots[0].ejectState = 0;
    state().pilots[1].name = "Ode";
    script({keys::space});
    EXPECT_EQ(run(endByParachute), std::nullopt);
    const Pilot& one = state().pilots[0];
    EXPECT_EQ(std::tie(one.ejectState, one.destroyed, one.x, one.y, one.energy, one.weaponLevel),
              std::make_tuple(0, 1, 33, 44, -40, 0));
    const Pilot& two = state().pilots[1];
    EXPECT_EQ(std::tie(two.ejectState, two.destroyed, two.x, two.y, two.energy, two.weaponLevel),
              std::make_tuple(0, 0, 100, 120, 1500, 0));
    EXPECT_EQ(readHighScoreTable(*game, "scores.2")[8], (HighScoreRow{120, "Pia & Ode"}));
    EXPECT_EQ(readFile("scores.1"), soloTable);
}

TEST_F(EndScreensTest, ACrashRecordsTheScoreAndWaitsForEsc) {
    state().waveNumber = 12;
    script({keys::space, keys::enter});
    EXPECT_EQ(run(endByCrash), 0);
    EXPECT_EQ(game->machine.lastPicture, "pam.gif");
    EXPECT_EQ(screen().pixel(160, 100), 13);

    writeFile("scores.1", soloTable);
    script({keys::space, keys::esc});
    EXPECT_EQ(run(endByCrash), std::nullopt);
    EXPECT_EQ(readHighScoreTable(*game, "scores.1")[7], (HighScoreRow{120, "Pia"}));
    EXPECT_EQ(state().score, 120);
    EXPECT_EQ(state().waveNumber, 12);
    EXPECT_EQ(state().group(5).enabled, 1);
}

}  // namespace
}  // namespace korvalix::testing
