// `--show FILE.gif` is the decoder's exact output: a fresh graphics screen,
// one picture from a host file, the screen dump, exit status 0 -- or the
// refusal's line on the screen and status 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif_files.hpp"
#include "host/options.hpp"
#include "support/program_run.hpp"

namespace korvalix::testing {
namespace {

namespace fs = std::filesystem;

struct Shown {
    int status;
    std::vector<uint8_t> dump;  // 64000 pixels, then 768 palette bytes
};

// The picture comes from the fixtures folder of the host by its path; the scratch drive is only
// what the program runs on and stays without fixtures.
Shown show(const std::string& fixture, const TestDrive& scratch) {
    Options options;
    options.show = fs::path(KORVALIX_TEST_FIXTURES) / "gif" / fixture;
    const ProgramRun run = runHeadless(scratch.scratch, "", options);
    return {run.status, std::vector<uint8_t>(run.screen.begin(), run.screen.end())};
}

TEST(GifShow, APictureIsShownOnAFreshScreen) {
    TestDrive scratch;
    const Shown shown = show("code-equals-next.gif", scratch);
    EXPECT_EQ(shown.status, 0);
    // Asserted, not just expected, because the ranges below would run past the end of a shorter
    // dump.
    ASSERT_EQ(shown.dump.size(), 64000u + 768u);
    EXPECT_EQ(std::vector<uint8_t>(shown.dump.begin(), shown.dump.begin() + 9),
              (std::vector<uint8_t>{1, 2, 1, 2, 1, 2, 1, 3, 3}));
    // The palette follows the pixels with three bytes an entry, in the screen's range 0 to 63. The
    // table's four entries take 12 bytes, so byte 64012 is the red of entry 4.
    EXPECT_EQ(std::vector<uint8_t>(shown.dump.begin() + 64000, shown.dump.begin() + 64000 + 12),
              (std::vector<uint8_t>{0, 0, 0, 63, 0, 0, 0, 63, 0, 0, 0, 63}));
    EXPECT_EQ(shown.dump[64000 + 12], 0) << "entries past the table stay 0";
}

TEST(GifShow, ARefusedPictureLeavesItsLineOnTheScreenAndStatusOne) {
    // A host file that does not exist is refused like one with a wrong signature.
    const std::pair<const char*, const char*> cases[] = {
        {"refused-gif89a.gif", "Not a GIF87a file."},
        {"refused-screen-descriptor.gif", "Bad screen descriptor."},
        {"refused-block.gif", "Unknown extension type."},
        {"refused-local-colormap.gif", "Can't handle local colormaps."},
        {"no-such-picture.gif", "Not a GIF87a file."},
    };
    for (const auto& [fixture, message] : cases) {
        // Each case runs on a drive of its own, so nothing carries over from the run before.
        TestDrive scratch;
        const Shown shown = show(fixture, scratch);
        EXPECT_EQ(shown.status, 1) << fixture;
        // The dump holds pixels and no text, so the message is printed on a second graphics screen
        // and the two are compared pixel by pixel.
        Machine reference(scratch.root);
        reference.screen.setMode(ScreenMode::graphics);
        reference.screen.print(message, true);
        ASSERT_EQ(shown.dump.size(), 64000u + 768u) << fixture;
        EXPECT_EQ(std::vector<uint8_t>(shown.dump.begin(), shown.dump.begin() + 64000),
                  rowPixels(reference.screen, 0, 0, 64000))
            << fixture << " should show \"" << message << "\"";
    }
}

}  // namespace
}  // namespace korvalix::testing
