#include "game/scenery.hpp"

#include <gtest/gtest.h>

#include "game/game_fixture.hpp"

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

}  // namespace
}  // namespace korvalix
