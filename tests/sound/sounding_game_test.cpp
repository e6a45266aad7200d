// A whole game with sound, as the program plays it: a key script through the
// menu into the first mission, a launch, two volleys that blow enemies up,
// and what comes out of --audio-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/file_bytes.hpp"
#include "support/program_run.hpp"
#include "support/scratch_drive.hpp"
#include "support/state_json.hpp"

#include "game/game.hpp"
#include "game/program.hpp"
#include "host/headless/headless_host.hpp"
#include "host/key_script.hpp"
#include "sound/fm_patches.hpp"
#include "sound/fm_sound.hpp"
#include "sound/sound_system.hpp"

namespace korvalix {
namespace {

namespace fs = std::filesystem;

// Through the title, the explanation, the name prompt and the briefing; every
// token after it is the key of one frame.
const std::string toTheFirstMission = "left*3 enter space \"Ace\" enter space\n";
// Twenty quiet frames, a launch in frame 21; a volley at once and another
// from the top row in frame 90, both hitting enemies.
const std::string quietFrames = "idle*20\n";
const std::string playKeys = "space space space space up idle*84 space space space idle*150\n";

using testing::fileBytes;

std::vector<int16_t> wavSamples(const std::string& bytes) {
    EXPECT_GE(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint8_t(bytes[44 + 2 * i]) | uint8_t(bytes[45 + 2 * i]) << 8);
    return samples;
}

std::size_t firstSound(const std::vector<int16_t>& samples, std::size_t from = 0) {
    for (std::size_t i = from; i < samples.size(); ++i)
        if (samples[i] != 0) return i;
    return samples.size();
}

class SoundingGame : public ::testing::Test {
protected:
    static void SetUpTestSuite() { drive = std::make_unique<testing::ScratchDrive>(); }
    static void TearDownTestSuite() { drive.reset(); }

    struct Run {
        int status;
        std::string wav;
        double virtualSeconds;
    };

    // The program headless with --sound --audio-out, on these keys.
    static Run play(const std::string& name, const std::string& keys) {
        Options options;
        options.seed = 1;
        options.sound = true;
        options.audioOut = drive->beside(name + ".wav");
        const testing::ProgramRun run = testing::runHeadless(*drive, keys, options);
        Run played{run.status, fileBytes(*options.audioOut), 0};
        if (!run.state.empty()) played.virtualSeconds = testing::parseJson(run.state)["virtualSeconds"].number;
        return played;
    }

    static inline std::unique_ptr<testing::ScratchDrive> drive;
};

TEST_F(SoundingGame, SilentUntilTheFirstLaunchWhichSoundsInItsFrame) {
    // Each run ends at the next frame's poll: the launch frame lies between the two ends.
    const Run before = play("before", toTheFirstMission + quietFrames);
    const Run launch = play("launch", toTheFirstMission + quietFrames + "space\n");
    ASSERT_EQ(before.status, 0);
    ASSERT_EQ(launch.status, 0);
    const std::vector<int16_t> quiet = wavSamples(before.wav), sounding = wavSamples(launch.wav);
    // The menu, the names and the briefing are silent: nothing writes to the chip.
    // The file holds the whole run (the dump's seconds are rounded).
    EXPECT_NEAR(double(quiet.size()), before.virtualSeconds * FmSound::sampleRate, 1.0);
    EXPECT_GT(quiet.size(), std::size_t(FmSound::sampleRate));
    EXPECT_EQ(firstSound(quiet), quiet.size());
    const std::size_t start = firstSound(sounding);
    const double frameSeconds = launch.virtualSeconds - before.virtualSeconds;
    EXPECT_GT(frameSeconds, 0.005);
    EXPECT_LT(frameSeconds, 0.05);
    EXPECT_GE(start, std::size_t(before.virtualSeconds * FmSound::sampleRate));
    EXPECT_LE(start, std::size_t(launch.virtualSeconds * FmSound::sampleRate) + 1);
    EXPECT_LT(start, sounding.size());
}

TEST_F(SoundingGame, SameScriptGivesTheSameWavFile) {
    const Run first = play("first", toTheFirstMission + playKeys);
    const Run second = play("second", toTheFirstMission + playKeys);
    ASSERT_EQ(first.status, 0);
    ASSERT_EQ(second.status, 0);
    EXPECT_GT(first.wav.size(), 44u + 2u * FmSound::sampleRate);
    EXPECT_TRUE(first.wav == second.wav);
}

// A chip that notes each write with its moment before passing it on.
struct TimedWrite {
    uint8_t reg, value;
    cost::Picos at;
};
class RecordingChip : public FmChip {
public:
    explicit RecordingChip(FmChip& chip) : chip_(chip) {}
    void writeRegister(uint8_t reg, uint8_t value, cost::Picos at) override {
        writes.push_back({reg, value, at});
        chip_.writeRegister(reg, value, at);
    }
    uint8_t status() const override { return chip_.status(); }
    std::vector<TimedWrite> writes;

private:
    FmChip& chip_;
};

struct Capture : AudioOutput {
    void play(std::span<const int16_t> block) override { samples.insert(samples.end(), block.begin(), block.end()); }
    std::vector<int16_t> samples;
};

// Which effect fifteen writes played, by their patch.
int effectOf(const std::vector<TimedWrite>& writes, std::size_t first) {
    for (std::size_t n = 0; n < fmPatches.size(); ++n) {
        bool same = true;
        for (std::size_t k = 0; k < 15 && same; ++k)
            same = writes[first + k].reg == fmChannelRegisters[fmPatches[n].channel][k] &&
                   writes[first + k].value == fmPatches[n].values[k];
        if (same) return int(n);
    }
    return -1;
}

TEST_F(SoundingGame, EnemiesBlowUpWithTheirExplosionEffectsHeardInTheMix) {
    // The same game in this process, with every write to the chip noted.
    Game game(drive->path());
    game.fixedSeed = 1;
    game.soundRequested = true;
    game.machine.keyboard.useScript(parseKeyScript(toTheFirstMission + playKeys).runs);
    Capture capture;
    SoundSystem sound(capture);
    sound.attach(game.machine);
    RecordingChip recorder(sound.chip());
    game.machine.ports.attachFmChip(&recorder);
    HeadlessHost host;
    game.machine.attachHost(&host);
    EXPECT_EQ(runProgram(game), 0);
    game.machine.attachHost(nullptr);
    sound.finish(game.machine.clock.now());
    EXPECT_GT(game.state.score, 0);

    // What the program writes is what this game heard.
    const Run binary = play("heard", toTheFirstMission + playKeys);
    EXPECT_TRUE(wavSamples(binary.wav) == capture.samples);

    const std::vector<TimedWrite>& writes = recorder.writes;
    ASSERT_EQ(writes.size() % 15, 0u);
    std::vector<int> effects;
    for (std::size_t first = 0; first < writes.size(); first += 15) effects.push_back(effectOf(writes, first));
    EXPECT_EQ(std::count(effects.begin(), effects.end(), 1), 6) << "two volleys of three";
    const long explosions = std::count_if(effects.begin(), effects.end(), [](int e) { return e == 13 || e == 17; });
    EXPECT_GT(explosions, 0);
    EXPECT_EQ(std::count(effects.begin(), effects.end(), -1), 0);

    // Each explosion is heard from its key-on: without its writes the mix is
    // the same before it and plainly different after.
    for (std::size_t e = 0; e < effects.size(); ++e) {
        if (effects[e] != 13 && effects[e] != 17) continue;
        FmSound without;
        for (std::size_t i = 0; i < writes.size(); ++i)
            if (i / 15 != e) without.writeRegister(writes[i].reg, writes[i].value, writes[i].at);
        std::vector<int16_t> samples;
        without.render(game.machine.clock.now(), samples);
        ASSERT_EQ(samples.size(), capture.samples.size());
        const std::size_t keyOn = std::size_t(FmSound::sampleAt(writes[e * 15 + 14].at));
        const std::size_t from = std::size_t(FmSound::sampleAt(writes[e * 15].at));
        EXPECT_TRUE(std::equal(samples.begin(), samples.begin() + from, capture.samples.begin()));
        long louder = 0;
        for (std::size_t i = keyOn; i < std::min(keyOn + FmSound::sampleRate / 20, samples.size()); ++i)
            louder += std::abs(capture.samples[i] - samples[i]) > 500;
        EXPECT_GT(louder, FmSound::sampleRate / 100) << "explosion " << e << " (effect " << effects[e] << ")";
    }
}

}  // namespace
}  // namespace korvalix
