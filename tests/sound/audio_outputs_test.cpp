#include <gtest/gtest.h>

#include "support/scratch_drive.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/wav_writer.hpp"
#ifdef KORVALIX_HAVE_SDL
#include "host/sdl/sdl_audio.hpp"
#endif

namespace korvalix {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::string& bytes, std::size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + i]);
    return v;
}

// A file beside an empty drive of this test program's own, removed at its end.
fs::path scratch(const std::string& name) {
    static const testing::ScratchDrive folder(testing::ScratchDrive::Start::empty);
    return folder.beside(name);
}

TEST(WavWriter, WritesA44kMonoPcmFileWithEverySampleInOrder) {
    const fs::path path = scratch("out.wav");
    {
        WavWriter wav(path);
        ASSERT_TRUE(wav.opened());
        const int16_t first[] = {0, 1, -1, 32767};
        const int16_t second[] = {-32768, 258};
        wav.play(first);
        wav.play(second);
        // Until the end the file keeps its old name free: nothing half written under it.
        EXPECT_FALSE(fs::exists(path));
        wav.finish();
    }
    EXPECT_FALSE(fs::exists(path.string() + ".part"));
    const std::string bytes = readAll(path);
    ASSERT_EQ(bytes.size(), 44u + 12u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(bytes, 4), 36u + 12u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(bytes, 16), 16u);
    EXPECT_EQ(le32(bytes, 20), 1u | 1u << 16);       // PCM, one channel
    EXPECT_EQ(le32(bytes, 24), 44100u);              // samples a second
    EXPECT_EQ(le32(bytes, 28), 88200u);              // bytes a second
    EXPECT_EQ(le32(bytes, 32), 2u | 16u << 16);      // two bytes a frame, 16 bits
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(le32(bytes, 40), 12u);
    EXPECT_EQ(bytes.substr(44), std::string("\x00\x00\x01\x00\xff\xff\xff\x7f\x00\x80\x02\x01", 12));
}

TEST(WavWriter, AFileThatCannotBeWrittenIsReportedAtTheStart) {
    WavWriter wav(scratch("no-such-folder") / "out.wav");
    EXPECT_FALSE(wav.opened());
    const int16_t samples[] = {1, 2, 3};
    wav.play(samples);  // plays on silent
    wav.finish();
    EXPECT_FALSE(fs::exists(scratch("no-such-folder")));
}

TEST(WavWriter, ARunThatNeverEndsProperlyLeavesNoFile) {
    const fs::path path = scratch("unfinished.wav");
    {
        WavWriter wav(path);
        const int16_t samples[] = {7, 7};
        wav.play(samples);
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path.string() + ".part"));
}

#ifdef KORVALIX_HAVE_SDL
TEST(SdlAudioQueue, StaysNearItsTargetAndIsMendedOnlyInSilence) {
    using A = SdlAudio;
    const std::vector<int16_t> silent(700, 0), sounding(700, 500);
    std::vector<int16_t> fadingOut(700, 0);  // sound, then silence from sample 100
    for (int i = 0; i < 100; ++i) fadingOut[i] = 300;
    std::vector<int16_t> fadingIn(700, 300);  // silence up to sample 600
    for (int i = 0; i < 600; ++i) fadingIn[i] = 0;
    struct Case {
        const char* what;
        std::size_t queued, zeroRun;
        const std::vector<int16_t>& block;
        QueueFix fix;
    } cases[] = {
        {"within its band", 1500, 5000, silent, {}},
        {"within its band, sounding", 1500, 0, sounding, {}},
        {"low in silence: filled up", 200, 5000, silent, {A::targetQueue - 900, 0}},
        {"low, silence only in the block", 200, 0, fadingIn, {}},
        {"low, silence ending the queue and starting the block", 200, 500, fadingIn, {A::targetQueue - 900, 0}},
        {"low while sounding: left alone", 200, 0, sounding, {}},
        {"about to run dry while sounding", 0, 0, std::vector<int16_t>(300, 500), {A::targetQueue - 300, 0}},
        {"high in silence: silence dropped", 5000, 5000, silent, {0, 700}},
        {"high, just enough silence to keep", 5000, 1000, silent, {0, 676}},
        {"high while sounding: left alone", 5000, 0, sounding, {}},
        {"high, block sounding at once", 5000, 5000, fadingOut, {}},
        {"a quarter second too long", 20000, 0, sounding, {0, 700}},
    };
    for (const Case& c : cases) EXPECT_EQ(keepQueue(c.queued, c.zeroRun, c.block), c.fix) << c.what;
}
#endif

}  // namespace
}  // namespace korvalix
