#include "game/scenery.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/game_fixture.hpp"
#include "platform/numbers.hpp"

namespace korvalix {
namespace {

using testing::TestGame;

TEST(Scenery, StartPositions) {
    TestGame t(1);
    for (SceneryObject& object : t.state().scenery) object = {5, 5};
    resetScenery(t.game);
    const float start[5][2] = {{200, 120}, {250, 30}, {100, 140}, {50, 90}, {80, 80}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(t.state().scenery[i].x, start[i][0]) << "object " << i + 1;
        EXPECT_EQ(t.state().scenery[i].y, start[i][1]) << "object " << i + 1;
    }
}

TEST(Scenery, WrapPositions) {
    // The column at which each object wraps, from its start and from the
    // re-entry column, and where it shows again on the next frame.
    struct Case {
        int object;
        float startX;
        float wrapsAt;
        float nextFrame;
    };
    const Case cases[] = {
        {1, 200, 2, 268}, {2, 250, 2, 268}, {3, 100, 0, 266}, {4, 50, 2, 268}, {5, 80, 2, 267},
        {1, 270, 2, 268}, {3, 270, 2, 266}, {5, 270, 3, 267},
    };
    for (const Case& c : cases) {
        TestGame t(1);
        resetScenery(t.game);
        SceneryObject& object = t.state().scenery[c.object - 1];
        object.x = c.startX;
        const float step = c.object == 3 ? -4 : c.object == 5 ? -3 : -2;
        float lastShown = 0;
        for (int frame = 0; frame < 200; ++frame) {
            lastShown = object.x + step;
            scrollScenery(t.game);
            if (object.x == 270) break;
        }
        EXPECT_EQ(lastShown, c.wrapsAt) << "object " << c.object << " from " << c.startX;
        scrollScenery(t.game);
        EXPECT_EQ(object.x, c.nextFrame) << "object " << c.object;
    }
}

TEST(Scenery, ReentryHeightIsRandom) {
    TestGame t(1);
    resetScenery(t.game);
    t.state().scenery[3].x = 5;
    Rnd expected = t.game.machine.rnd;
    scrollScenery(t.game);
    EXPECT_EQ(t.state().scenery[3].x, 270);
    EXPECT_EQ(t.state().scenery[3].y, expected.rnd() * 160) << "the height is kept as a single, unrounded";
    EXPECT_EQ(t.game.machine.rnd.state(), expected.state()) << "one draw per wrapped object";
}

TEST(Scenery, DrawnAtRoundedPositionsWithoutFailing) {
    // Heights that round to 160 at most keep the pictures inside the view,
    // halves round to even.
    TestGame t(1);
    resetScenery(t.game);
    t.state().scenery[0] = {102.5f, 159.5f};  // drawn at 100, 160 after its step
    t.state().scenery[2] = {10.5f, 0.5f};     // drawn at 6, 0
    EXPECT_NO_THROW(scrollScenery(t.game));
}

TEST(Scenery, PicturesAndTheWrapErase) {
    TestGame t(1);
    resetScenery(t.game);
    t.state().scenery[0] = {152.5f, 10.4f};  // drawn at 150, 10
    t.state().scenery[4] = {5.0f, 100.6f};   // drawn at 2, 101, then wiped and back at 270
    scrollScenery(t.game);
    const SpriteCatalogue& sprites = t.sprites();
    EXPECT_TRUE(testing::shownAt(t.screen(), sprites.sceneryLarge, 150, 10));
    EXPECT_TRUE(testing::shownAt(t.screen(), sprites.sceneryLarge, 248, 30));
    EXPECT_TRUE(testing::shownAt(t.screen(), sprites.scenerySmall, 96, 140));
    EXPECT_TRUE(testing::shownAt(t.screen(), sprites.scenerySmall, 48, 90));
    EXPECT_EQ(testing::countColour(t.screen(), 2, 101, 52, 131, 3), 51 * 31);
}

TEST(Scenery, WrapEraseCornerIsRoundedFromTheSingle) {
    // Just below 1.5 the height itself rounds down to 1, but the height plus 30
    // comes to 31.5 as a single and rounds to the even 32: the box reaches row 32.
    TestGame t(1);
    resetScenery(t.game);
    t.screen().fillBox(1, 1, 319, 199, 40);
    t.state().scenery[3] = {5.0f, std::nextafter(1.5f, 0.0f)};  // drawn at 3, 1, then wiped
    scrollScenery(t.game);
    EXPECT_EQ(testing::countColour(t.screen(), 3, 1, 53, 32, 3), 51 * 32);
    EXPECT_EQ(testing::countColour(t.screen(), 3, 33, 53, 33, 3), 0);
}

TEST(Scenery, Stars) {
    TestGame t(1, 9);
    drawStars(t.game);
    const int stars[12][2] = {{100, 50}, {150, 10}, {200, 88}, {300, 111}, {10, 160},  {30, 180},
                              {80, 190}, {130, 150}, {180, 120}, {240, 110}, {290, 60}, {310, 20}};
    for (const auto& star : stars) EXPECT_EQ(t.screen().pixel(star[0], star[1]), 255) << star[0] << "," << star[1];
    EXPECT_EQ(testing::countColour(t.screen(), 0, 0, 319, 199, 255), 12);
}

TEST(Scenery, LightningFlashesAndIsWipedInOneCall) {
    // A bolt near either edge is clipped; the wiping band is 20 pixels either
    // side of its centre, rows 0 to 185, and the band is all sky afterwards.
    for (int wanted : {0, 150, 300}) {
        TestGame t(1, 6);
        Rnd& rnd = t.game.machine.rnd;
        for (int draw = 0; draw < 100000; ++draw) {
            Rnd peek = rnd;
            if (roundToInt16(peek.rnd() * 300) == wanted) break;
            rnd.rnd();
        }
        Rnd expected = rnd;
        t.screen().fillBox(1, 1, 319, 199, 40);
        const cost::Picos before = t.game.machine.clock.now();
        EXPECT_NO_THROW(drawLightning(t.game)) << "centre " << wanted;
        const cost::Picos elapsed = t.game.machine.clock.now() - before;
        for (int draw = 0; draw < 36; ++draw) expected.rnd();
        EXPECT_EQ(rnd.state(), expected.state()) << "one centre and 35 bends";
        const int x1 = std::max(wanted - 20, 1), x2 = std::min(wanted + 20, 319);
        EXPECT_EQ(testing::countColour(t.screen(), x1, 1, x2, 185, 6), (x2 - x1 + 1) * 185) << "centre " << wanted;
        EXPECT_EQ(testing::countColour(t.screen(), 1, 1, 319, 199, 40), 319 * 199 - (x2 - x1 + 1) * 185);
        EXPECT_GT(elapsed, cost::fillPixel * (x2 - x1 + 1) * 185 + 35 * 4 * cost::linePixel) << "the bolt was drawn";
    }
}

}  // namespace
}  // namespace korvalix
