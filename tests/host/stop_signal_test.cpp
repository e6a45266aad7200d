// SIGTERM, SIGINT and SIGHUP (a closed terminal) end the program as closing the window does: the
// requested outputs are written and the status is 0.
#include <gtest/gtest.h>

#include "support/command_run.hpp"
#include "support/file_bytes.hpp"
#include "support/scratch_drive.hpp"

namespace korvalix {
namespace {

TEST(StopSignals, EndTheWindowWithItsOutputsWritten) {
    const auto xvfbRun = testing::onPath("xvfb-run");
    if (!xvfbRun || !testing::onPath("xdotool")) GTEST_SKIP() << "no xvfb-run or xdotool";
    for (const char* signal : {"TERM", "INT", "HUP"}) {
        testing::ScratchDrive drive;
        testing::CommandFiles files;
        files.errors = drive.beside("stderr.txt");
        files.environment = {"XDG_CONFIG_HOME=" + drive.beside("config").string(), "SDL_AUDIODRIVER=dummy",
                             "ASAN_OPTIONS=detect_leaks=0", "KEYS=", std::string("SIGNAL=") + signal};
        // No script: the title waits for keys until the signal comes.
        const int status = testing::runCommand(
            {xvfbRun->string(), "-a", "-s", "-screen 0 1024x768x24",
             std::string(KORVALIX_SOURCE_DIR) + "/tests/host/window_keys.sh", testing::korvalixBinary().string(),
             "--drive", drive.path().string(), "--seed", "1", "--dump-state", drive.beside("state.json").string(),
             "--record", drive.beside("played.txt").string()},
            files);
        EXPECT_EQ(status, 0) << signal << ": " << testing::fileBytes(drive.beside("stderr.txt"));
        EXPECT_NE(testing::fileBytes(drive.beside("state.json")).find("\"menuCursor\""), std::string::npos) << signal;
        EXPECT_NE(testing::fileBytes(drive.beside("played.txt")).find("seed=1"), std::string::npos) << signal;
    }
}

}  // namespace
}  // namespace korvalix
