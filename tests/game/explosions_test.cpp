#include "game/explosions.hpp"

#include <gtest/gtest.h>

#include "game/game_fixture.hpp"

namespace korvalix {
namespace {

using testing::TestGame;

TEST(Explosions, SoundByKindAndColumn) {
    // Right of column 259 an enemy's explosion is silent; the rings sound anywhere.
    struct Case {
        int16_t kind, x;
        std::vector<PortAccess> ports;
    };
    const Case cases[] = {
        {1, 259, testing::effectPorts({13})}, {1, 260, {}},
        {2, 259, testing::effectPorts({17})}, {2, 300, {}},
        {3, 100, testing::effectPorts({4})},  {3, 280, testing::effectPorts({4})},
        {4, 100, testing::effectPorts({4})},  {4, 270, testing::effectPorts({4})},
    };
    ASSERT_NE(testing::effectPorts({13}), testing::effectPorts({17}));
    for (const Case& c : cases) {
        TestGame t(1);
        t.state().probe = {c.x, 60, c.kind};
        explode(t.game);
        EXPECT_EQ(t.portLog, c.ports) << "kind " << c.kind << " at " << c.x;
    }
}

TEST(Explosions, EnemyPictureHoldsThePlay) {
    // Left of 260 the picture is put 200 times, which holds it on the screen
    // over several scan-outs, then a box is wiped around it; from 260 on only
    // a smaller box is wiped.
    struct Case {
        int16_t kind, x;
        SpriteBlock SpriteCatalogue::*picture;  // null: none
        int x1, y1, x2, y2;                     // the wiped box
    };
    const Case cases[] = {
        {1, 259, &SpriteCatalogue::explosionA, 249, 80, 309, 150},
        {2, 30, &SpriteCatalogue::explosionB, 20, 80, 80, 150},
        {1, 260, nullptr, 255, 95, 300, 150},
        {2, 280, nullptr, 275, 95, 319, 150},
    };
    for (const Case& c : cases) {
        TestGame t(1);
        t.screen().fillBox(1, 1, 319, 199, 40);
        t.state().probe = {c.x, 100, c.kind};
        int scanOuts = 0, pictureSeen = 0;
        t.game.machine.watchScanOuts([&] {
            ++scanOuts;
            pictureSeen += c.picture && testing::shownAt(t.screen(), t.sprites().*c.picture, c.x, 100);
        });
        const cost::Picos before = t.game.machine.clock.now();
        explode(t.game);
        const std::string what = "kind " + std::to_string(c.kind) + " at " + std::to_string(c.x);
        if (c.picture) {
            const SpriteBlock& picture = t.sprites().*c.picture;
            EXPECT_GE(t.game.machine.clock.now() - before,
                      200 * (cost::putCall + cost::putPixel * picture.width * picture.height))
                << what;
            EXPECT_GT(pictureSeen, 2) << what;
            EXPECT_EQ(pictureSeen, scanOuts) << what;
        }
        const int area = (c.x2 - c.x1 + 1) * (c.y2 - c.y1 + 1);
        EXPECT_EQ(testing::countColour(t.screen(), c.x1, c.y1, c.x2, c.y2, 3), area) << what;
        EXPECT_EQ(testing::countColour(t.screen(), 1, 1, 319, 199, 3), area) << what;
    }
}

TEST(Explosions, RingsThenTheWholePlayAreaIsSky) {
    // The rings grow in the window over many scan-outs; at the end nothing is left.
    struct Case {
        int16_t kind, x;
        int colour;  // the first series' colour
    };
    for (const Case c : {Case{3, 100, 50}, Case{4, 100, 233}, Case{3, 290, 50}, Case{4, 300, 233}}) {
        TestGame t(1, 9);
        t.screen().fillBox(1, 1, 319, 199, 40);
        t.state().probe = {c.x, 100, c.kind};
        int scanOuts = 0, ringPixelsSeen = 0;
        t.game.machine.watchScanOuts([&] {
            ++scanOuts;
            ringPixelsSeen += testing::countColour(t.screen(), 1, 1, 319, 199, c.colour);
        });
        explode(t.game);
        EXPECT_GT(scanOuts, 1) << "kind " << c.kind << " at " << c.x;
        EXPECT_GT(ringPixelsSeen, 0) << "kind " << c.kind << " at " << c.x;
        EXPECT_EQ(testing::countColour(t.screen(), 0, 0, 319, 199, 9), 320 * 200) << "kind " << c.kind;
    }
}

}  // namespace
}  // namespace korvalix
