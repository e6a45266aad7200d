#include "host/window_fit.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "support/command_run.hpp"
#include "support/file_bytes.hpp"
#include "support/scratch_drive.hpp"

namespace korvalix {
namespace {

TEST(WindowFit, TheFirstWindowFitsTheUsableArea) {
    struct Case {
        WindowSize asked;
        int scale;
        WindowSize usable, expected;
    } cases[] = {
        {{1600, 1200}, 5, {1920, 1080}, {1280, 960}},   // the largest whole scale that fits
        {{1600, 1200}, 5, {800, 600}, {640, 480}},
        {{960, 720}, 3, {1920, 1040}, {960, 720}},      // fits as asked
        {{320, 240}, 1, {300, 200}, {266, 200}},        // not even one: shrunk, still 4:3
        {{1000, 500}, 0, {800, 600}, {800, 400}},       // a size of the file keeps its shape
        {{700, 500}, 0, {800, 600}, {700, 500}},
        {{960, 720}, 0, {0, 0}, {960, 720}},            // the display says nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitWindow(c.asked, c.scale, c.usable), c.expected)
            << c.asked.width << "x" << c.asked.height << " scale " << c.scale << " in " << c.usable.width << "x"
            << c.usable.height;
}

struct Geometry {
    int width = 0, height = 0;
};

Geometry geometryIn(const std::string& text) {
    Geometry g;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("WIDTH=", 0) == 0) g.width = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0) g.height = std::stoi(line.substr(7));
    }
    return g;
}

// The real window under Xvfb: on an 800x600 display --scale 5 gives the
// largest whole scale that fits, and a size the player gave the window comes
// back at the next start.
TEST(WindowFit, RealWindowOnASmallDisplayAndItsSizeRemembered) {
    const auto xvfbRun = testing::onPath("xvfb-run");
    if (!xvfbRun || !testing::onPath("xdotool")) GTEST_SKIP() << "no xvfb-run or xdotool";
    testing::ScratchDrive drive;
    testing::writeFileBytes(drive.beside("script.txt"), "seed=1\nidle*400\n");
    const std::string config = drive.beside("config").string();
    auto run = [&](std::vector<std::string> extra, const std::string& resize) {
        std::vector<std::string> command = {xvfbRun->string(), "-a", "-s", "-screen 0 800x600x24",
                                            std::string(KORVALIX_SOURCE_DIR) + "/tests/host/window_geometry.sh",
                                            testing::korvalixBinary().string(), "--drive", drive.path().string(),
                                            "--script", drive.beside("script.txt").string()};
        command.insert(command.end(), extra.begin(), extra.end());
        testing::CommandFiles files;
        files.output = drive.beside("geometry.txt");
        files.errors = drive.beside("stderr.txt");
        files.environment = {"XDG_CONFIG_HOME=" + config, "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0",
                             "RESIZE=" + resize};
        EXPECT_EQ(testing::runCommand(command, files), 0) << testing::fileBytes(drive.beside("stderr.txt"));
        return geometryIn(testing::fileBytes(drive.beside("geometry.txt")));
    };
    Geometry fitted = run({"--scale", "5"}, "700 525");
    EXPECT_EQ(fitted.width, 640);
    EXPECT_EQ(fitted.height, 480);
    const std::string ini = testing::fileBytes(drive.beside("config") / "korvalix" / "korvalix.ini");
    EXPECT_NE(ini.find("width = 700"), std::string::npos) << ini;
    EXPECT_NE(ini.find("height = 525"), std::string::npos) << ini;
    // The example's comments stay.
    EXPECT_NE(ini.find("# pilot1.fire = Space, Return"), std::string::npos) << ini;
    Geometry remembered = run({}, "");
    EXPECT_EQ(remembered.width, 700);
    EXPECT_EQ(remembered.height, 525);
}

}  // namespace
}  // namespace korvalix
