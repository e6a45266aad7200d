// The window with --sound under a virtual X server and SDL's disk audio
// driver, which plays out in real time into a file: everything the game
// rendered arrives, in order, with no gap in any sound.
#ifdef KORVALIX_HAVE_SDL
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/sdl/sdl_audio.hpp"
#include "support/command_run.hpp"
#include "support/file_bytes.hpp"
#include "support/scratch_drive.hpp"

namespace korvalix {
namespace {

namespace fs = std::filesystem;

std::vector<int16_t> samplesOf(const fs::path& path, std::size_t header) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<int16_t> samples(bytes.size() > header ? (bytes.size() - header) / 2 : 0);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint8_t(bytes[header + 2 * i]) | uint8_t(bytes[header + 2 * i + 1]) << 8);
    return samples;
}

// The sound with every long silence folded into one mark (nullopt): the
// queue may lengthen or shorten a silence, and nothing else. The silence the
// stream ends in is left off, and so is the one it starts with.
std::vector<std::optional<int16_t>> sounds(const std::vector<int16_t>& samples) {
    std::vector<std::optional<int16_t>> out;
    std::size_t i = 0;
    while (i < samples.size() && samples[i] == 0) ++i;
    while (i < samples.size()) {
        std::size_t run = 0;
        while (i + run < samples.size() && samples[i + run] == 0) ++run;
        if (i + run == samples.size()) break;
        if (run >= SdlAudio::minSilence) out.push_back(std::nullopt);
        else out.insert(out.end(), run, int16_t(0));
        i += run;
        out.push_back(samples[i++]);
    }
    return out;
}

TEST(WindowSound, DiskDriverGetsEverySoundWhole) {
    const std::optional<fs::path> xvfbRun = testing::onPath("xvfb-run");
    if (!xvfbRun) GTEST_SKIP() << "no xvfb-run";
    testing::ScratchDrive drive;
    // Into the first mission, a volley, a climb and a second volley, then on to the end of the script.
    testing::writeFileBytes(drive.beside("script.txt"), "seed=1\nleft*3 enter space \"Ace\" enter space\n"
                                                          "space space space space up idle*84 space space space idle*150\n");
    const std::vector<std::string> common = {"--drive", drive.path().string(), "--script",
                                             drive.beside("script.txt").string(), "--sound"};
    std::vector<std::string> headless = {testing::korvalixBinary().string(), "--headless", "--audio-out",
                                         drive.beside("rendered.wav").string()};
    headless.insert(headless.end(), common.begin(), common.end());
    std::vector<std::string> window = {xvfbRun->string(), "-a", "-s", "-screen 0 1024x768x24",
                                       testing::korvalixBinary().string()};
    window.insert(window.end(), common.begin(), common.end());
    testing::CommandFiles headlessFiles, windowFiles;
    headlessFiles.errors = drive.beside("headless-stderr.txt");
    windowFiles.errors = drive.beside("window-stderr.txt");
    // The desktop libraries a window loads (D-Bus, GL) keep memory to the
    // end, which a leak check would take for ours; the headless runs are
    // checked instead.
    windowFiles.environment = {"ASAN_OPTIONS=detect_leaks=0", "SDL_AUDIODRIVER=disk",
                               "SDL_DISKAUDIOFILE=" + drive.beside("played.raw").string(),
                               "XDG_CONFIG_HOME=" + drive.beside("config").string()};
    ASSERT_EQ(testing::runCommand(headless, headlessFiles), 0) << testing::fileBytes(*headlessFiles.errors);
    const auto rendered = sounds(samplesOf(drive.beside("rendered.wav"), 44));
    ASSERT_GT(rendered.size(), std::size_t(FmSound::sampleRate));

    // The window plays in real time: on a machine so loaded that the game
    // falls behind for a moment the queue may run dry once. A second run
    // tells that apart from a fault, which breaks every run.
    std::string broken;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        ASSERT_EQ(testing::runCommand(window, windowFiles), 0) << testing::fileBytes(*windowFiles.errors);
        const auto played = sounds(samplesOf(drive.beside("played.raw"), 0));
        std::size_t same = 0;
        while (same < rendered.size() && same < played.size() && played[same] == rendered[same]) ++same;
        if (same == rendered.size()) {
            broken.clear();
            break;
        }
        broken += "run " + std::to_string(attempt) + ": the played sound breaks off at " + std::to_string(same) +
                  " of " + std::to_string(rendered.size()) + "; ";
    }
    EXPECT_TRUE(broken.empty()) << broken;
}

}  // namespace
}  // namespace korvalix
#endif
