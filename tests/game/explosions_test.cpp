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
    for (const Case& c : cases) {
        TestGame t(1);
        t.state().probe = {c.x, 60, c.kind};
        explode(t.game);
        EXPECT_EQ(t.portLog, c.ports) << "kind " << c.kind << " at " << c.x;
    }
}

}  // namespace
}  // namespace korvalix
