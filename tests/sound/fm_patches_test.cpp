#include "sound/fm_patches.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "game/game.hpp"
#include "sound/fm_sound.hpp"
#include "game/sound_effects.hpp"

namespace korvalix {
namespace {

std::vector<PortAccess> portsOfEffect(int effect, int16_t soundDisabled, FmChip* chip = nullptr) {
    Game game(KORVALIX_TEST_DRIVE);
    std::vector<PortAccess> log;
    game.machine.ports.setLog(&log);
    game.machine.ports.attachFmChip(chip);
    game.state.soundDisabled = soundDisabled;
    playEffect(game, effect);
    return log;
}

TEST(FmPatches, EachChannelsRegistersFollowFromItsOperatorOffsets) {
    for (int c = 0; c < 9; ++c) {
        const int m = c % 3 + 8 * (c / 3);
        const FmRegisterList expected = {
            uint8_t(0xB0 + c), uint8_t(0x20 + m), uint8_t(0x23 + m), uint8_t(0x40 + m), uint8_t(0x43 + m),
            uint8_t(0x60 + m), uint8_t(0x63 + m), uint8_t(0x80 + m), uint8_t(0x83 + m), uint8_t(0xA0 + c),
            uint8_t(0xBD),     uint8_t(0xC0 + c), uint8_t(0xE0 + m), uint8_t(0xE3 + m), uint8_t(0xB0 + c)};
        EXPECT_EQ(fmChannelRegisters[c], expected) << "channel " << c;
    }
}

TEST(FmPatches, EveryPatchKeysTheOldNoteOffAndLeavesRhythmModeOff) {
    for (std::size_t n = 0; n < fmPatches.size(); ++n) {
        EXPECT_EQ(fmPatches[n].values[0], 0x00) << "patch " << n;
        EXPECT_EQ(fmPatches[n].values[10], 0xC0) << "patch " << n;
        EXPECT_TRUE(fmPatches[n].values[14] & 0x20) << "patch " << n << " keys its note on";
        EXPECT_GE(fmPatches[n].channel, 0);
        EXPECT_LE(fmPatches[n].channel, 8);
    }
    // The game's effects and the channels they share.
    struct Case {
        int effect, channel;
    } cases[] = {{1, 1}, {3, 3}, {4, 1}, {13, 0}, {17, 0}};
    for (const Case& c : cases) EXPECT_EQ(fmPatches[c.effect].channel, c.channel) << "effect " << c.effect;
}

TEST(PlayEffect, LaunchEffectWritesItsPatchWithTheCountedStatusReads) {
    const uint8_t registers[15] = {0xB1, 0x21, 0x24, 0x41, 0x44, 0x61, 0x64, 0x81,
                                   0x84, 0xA1, 0xBD, 0xC1, 0xE1, 0xE4, 0xB1};
    const uint8_t values[15] = {0x00, 0xC0, 0x40, 0x00, 0x00, 0xC1, 0xC5, 0xB4,
                                0xD4, 0x74, 0xC0, 0x00, 0x00, 0x00, 0x21};
    // Without a chip the reads see the empty bus.
    std::vector<PortAccess> expected;
    for (int k = 0; k < 15; ++k) {
        expected.push_back({true, 0x388, registers[k]});
        for (int i = 0; i < 6; ++i) expected.push_back({false, 0x388, 0xFF});
        expected.push_back({true, 0x389, values[k]});
        for (int i = 0; i < 35; ++i) expected.push_back({false, 0x388, 0xFF});
    }
    EXPECT_EQ(portsOfEffect(1, 0), expected);
}

TEST(PlayEffect, StatusReadsSeeAnIdleYm3812) {
    FmSound chip;
    for (const PortAccess& access : portsOfEffect(13, 0, &chip))
        if (!access.write) {
            ASSERT_EQ(access.value, 0x06);
        }
}

TEST(PlayEffect, SilentGameTouchesNoPortAndTakesNoTime) {
    for (int effect : {0, 1, 3, 4, 13, 17, 25}) {
        Game game(KORVALIX_TEST_DRIVE);
        std::vector<PortAccess> log;
        game.machine.ports.setLog(&log);
        game.state.soundDisabled = 1;
        playEffect(game, effect);
        EXPECT_TRUE(log.empty()) << "effect " << effect;
        EXPECT_EQ(game.machine.clock.now(), 0) << "effect " << effect;
    }
}

TEST(PlayEffect, OneEffectCostsItsThirtyWritesAndSixHundredFifteenReads) {
    Game game(KORVALIX_TEST_DRIVE);
    game.state.soundDisabled = 0;
    playEffect(game, 17);
    EXPECT_EQ(game.machine.clock.now(), 645 * cost::portAccess);
}

}  // namespace
}  // namespace korvalix
