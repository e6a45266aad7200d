#include "sound/fm_sound.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "game/game.hpp"
#include "game/sound_effects.hpp"

namespace korvalix {
namespace {

constexpr cost::Picos frame = cost::second / 70;

// A game whose FM ports reach `chip`, with the sound switch off.
struct SoundingGame {
    explicit SoundingGame(FmSound& chip) : game(KORVALIX_TEST_DRIVE) {
        game.state.soundDisabled = 0;
        game.machine.ports.attachFmChip(&chip);
    }
    // Plays the effect once the clock has reached `at`.
    void playAt(int effect, cost::Picos at) {
        ASSERT_GE(at, game.machine.clock.now());
        game.machine.clock.advance(at - game.machine.clock.now());
        playEffect(game, effect);
    }
    Game game;
};

std::size_t firstSound(const std::vector<int16_t>& samples, std::size_t from = 0) {
    for (std::size_t i = from; i < samples.size(); ++i)
        if (samples[i] != 0) return i;
    return samples.size();
}

TEST(FmSound, SilentUntilTheEffectIsPlayedThenTheNoteStartsAtOnce) {
    for (int effect : {1, 3, 4, 13, 17}) {
        FmSound chip;
        SoundingGame sounding(chip);
        const cost::Picos played = cost::second / 2 + 12345;
        sounding.playAt(effect, played);
        std::vector<int16_t> samples;
        chip.render(2 * cost::second, samples);
        ASSERT_EQ(samples.size(), 2u * FmSound::sampleRate);
        const std::size_t start = firstSound(samples);
        EXPECT_GE(start, std::size_t(FmSound::sampleAt(played))) << "effect " << effect;
        EXPECT_LE(start, std::size_t(FmSound::sampleAt(played + frame))) << "effect " << effect;
        long loud = 0;
        for (std::size_t i = start; i < start + FmSound::sampleRate / 10; ++i) loud += std::abs(samples[i]) > 1000;
        EXPECT_GT(loud, 100) << "effect " << effect << " is heard, not just a click";
    }
}

TEST(FmSound, NothingPlayedIsSilence) {
    FmSound chip;
    std::vector<int16_t> samples;
    chip.render(cost::second, samples);
    EXPECT_EQ(firstSound(samples), samples.size());
}

TEST(FmSound, SameWritesGiveTheSameSamplesHoweverTheRenderIsSliced) {
    auto run = [](cost::Picos slice) {
        FmSound chip;
        SoundingGame sounding(chip);
        std::vector<int16_t> samples;
        const int effects[] = {1, 13, 3, 4, 17, 1};
        cost::Picos t = 0;
        for (int effect : effects) {
            t += cost::second / 3;
            // The host collects the audio at its own moments, between and across the writes.
            while (sounding.game.machine.clock.now() + slice < t) {
                sounding.game.machine.clock.advance(slice);
                chip.render(sounding.game.machine.clock.now(), samples);
            }
            sounding.playAt(effect, t);
        }
        chip.render(3 * cost::second, samples);
        return samples;
    };
    const std::vector<int16_t> once = run(10 * cost::second);
    ASSERT_EQ(once.size(), 3u * FmSound::sampleRate);
    EXPECT_EQ(run(frame), once);
    EXPECT_EQ(run(cost::second / 44100 + 7), once);
    EXPECT_EQ(run(10 * cost::second), once);
}

TEST(FmSound, EffectsOnDifferentChannelsSoundTogether) {
    struct Played {
        int effect;
        cost::Picos at;
    };
    auto render = [](std::initializer_list<Played> effects) {
        FmSound chip;
        SoundingGame sounding(chip);
        for (Played p : effects) sounding.playAt(p.effect, p.at);
        std::vector<int16_t> samples;
        chip.render(cost::second, samples);
        return samples;
    };
    const Played launch{1, cost::second / 10}, pickUp{3, cost::second / 5};
    const std::vector<int16_t> one = render({launch}), other = render({pickUp}), both = render({launch, pickUp});
    // The chip adds its channels: each effect is there as if it played alone.
    long together = 0;
    for (std::size_t i = 0; i < both.size(); ++i) {
        ASSERT_LE(std::abs(both[i] - (one[i] + other[i])), 1) << "sample " << i;
        together += one[i] != 0 && other[i] != 0;
    }
    EXPECT_GT(together, FmSound::sampleRate / 2);
}

TEST(FmSound, AnEffectOnAChannelStillSoundingRestartsItWithTheNewPatch) {
    const cost::Picos cut = cost::second / 2;
    FmSound cutOff, alone;
    SoundingGame first(cutOff), second(alone);
    first.playAt(17, cost::second / 10);  // effect 17 sounds for many seconds
    first.playAt(13, cut);
    second.playAt(13, cut);
    std::vector<int16_t> a, b;
    cutOff.render(2 * cost::second, a);
    alone.render(2 * cost::second, b);
    const std::size_t from = std::size_t(FmSound::sampleAt(cut + frame));
    EXPECT_NE(firstSound(a), firstSound(b));
    EXPECT_EQ(std::vector<int16_t>(a.begin() + from, a.end()), std::vector<int16_t>(b.begin() + from, b.end()));
}

TEST(FmSound, SampleOfAMomentStaysExactOverHours) {
    EXPECT_EQ(FmSound::sampleAt(0), 0);
    EXPECT_EQ(FmSound::sampleAt(-5), 0);
    EXPECT_EQ(FmSound::sampleAt(cost::second), 44100);
    EXPECT_EQ(FmSound::sampleAt(cost::second - 1), 44099);
    EXPECT_EQ(FmSound::sampleAt(10 * 3600 * cost::second + cost::second / 2), 10LL * 3600 * 44100 + 22050);
}

}  // namespace
}  // namespace korvalix
