// The program as a whole, headless: a key script and a seed in, dumps out.
#include <gtest/gtest.h>

#include "support/file_bytes.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using korvalix::testing::fileBytes;

struct HeadlessRun {
    int status;
    fs::path dir;
};

// Runs korvalix headless on a copy of the ready drive (the run may write
// scores and speed), with the given script text.
HeadlessRun runHeadless(const std::string& name, const std::string& script, const std::string& extra = "") {
    fs::path dir = fs::temp_directory_path() / ("korvalix-run-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(KORVALIX_TEST_DRIVE, dir / "drive", fs::copy_options::recursive);
    std::ofstream(dir / "script.txt") << script;
    std::string command = std::string(KORVALIX_BINARY) + " --headless --drive " + (dir / "drive").string() +
                          " --script " + (dir / "script.txt").string() + " --dump-state " +
                          (dir / "state.json").string() + " --dump-screen " + (dir / "screen.bin").string() +
                          " --screenshot " + (dir / "shot.png").string() + " " + extra + " 2>" +
                          (dir / "stderr.txt").string();
    int status = std::system(command.c_str());
    return {WEXITSTATUS(status), dir};
}

const char* const playScript =
    "seed=1\n"
    "left*3 enter space \"Ace\" enter space\n"
    "idle*50 space idle*3 space idle*3 space up*20 space*10 idle*200 down*30 space*20 idle*100\n";

TEST(BinaryRun, SameScriptAndSeedGiveByteIdenticalDumps) {
    HeadlessRun first = runHeadless("a", playScript);
    HeadlessRun second = runHeadless("b", playScript);
    ASSERT_EQ(first.status, 0) << fileBytes(first.dir / "stderr.txt");
    ASSERT_EQ(second.status, 0) << fileBytes(second.dir / "stderr.txt");
    for (const char* file : {"state.json", "screen.bin", "shot.png"}) {
        std::string a = fileBytes(first.dir / file), b = fileBytes(second.dir / file);
        EXPECT_FALSE(a.empty()) << file;
        EXPECT_EQ(a, b) << file;
    }
    EXPECT_EQ(fileBytes(first.dir / "screen.bin").size(), 64000u + 768u);
    EXPECT_NE(fileBytes(first.dir / "state.json").find("\"mode\": \"graphics\""), std::string::npos);
    fs::remove_all(first.dir);
    fs::remove_all(second.dir);
}

TEST(BinaryRun, ARecordingReplaysTheSameGame) {
    HeadlessRun original = runHeadless("rec", playScript, "--record " +
                                                      (fs::temp_directory_path() / "korvalix-recorded.txt").string());
    ASSERT_EQ(original.status, 0);
    HeadlessRun replay = runHeadless("replay", fileBytes(fs::temp_directory_path() / "korvalix-recorded.txt"));
    ASSERT_EQ(replay.status, 0) << fileBytes(replay.dir / "stderr.txt");
    EXPECT_EQ(fileBytes(original.dir / "state.json"), fileBytes(replay.dir / "state.json"));
    EXPECT_EQ(fileBytes(original.dir / "screen.bin"), fileBytes(replay.dir / "screen.bin"));
    fs::remove_all(original.dir);
    fs::remove_all(replay.dir);
    fs::remove(fs::temp_directory_path() / "korvalix-recorded.txt");
}

TEST(BinaryRun, BadCommandLinesAndScriptsEndWithStatusTwo) {
    EXPECT_EQ(runHeadless("badscript", "left*3 nonsense").status, 2);
    EXPECT_EQ(runHeadless("badoption", "idle", "--frobnicate").status, 2);
    EXPECT_EQ(runHeadless("badseed", "idle", "--seed many").status, 2);
}

// What a program of its own prints, and its exit status.
struct Said {
    int status;
    std::string out, err;
};

Said runProgram(const std::string& arguments, const std::string& environment = "") {
    const fs::path dir = fs::temp_directory_path() / ("korvalix-said-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string command = environment + " " + KORVALIX_BINARY + " " + arguments + " >" +
                                (dir / "out.txt").string() + " 2>" + (dir / "err.txt").string();
    const int status = std::system(command.c_str());
    Said said{WEXITSTATUS(status), fileBytes(dir / "out.txt"), fileBytes(dir / "err.txt")};
    fs::remove_all(dir);
    return said;
}

TEST(BinaryRun, VersionIsTheProjectsRelease) {
    const std::string lists = fileBytes(fs::path(KORVALIX_SOURCE_DIR) / "CMakeLists.txt");
    const size_t at = lists.find("project(korvalix VERSION ");
    ASSERT_NE(at, std::string::npos);
    const size_t from = at + std::string("project(korvalix VERSION ").size();
    const std::string release = lists.substr(from, lists.find_first_of(" \n)", from) - from);

    const Said said = runProgram("--version");
    EXPECT_EQ(said.status, 0);
    EXPECT_EQ(said.out.rfind("korvalix " + release, 0), 0u) << said.out;
    EXPECT_EQ(said.out.back(), '\n');
    EXPECT_EQ(said.out.find('\n'), said.out.size() - 1) << "one line";
}

TEST(BinaryRun, MissingInstalledDataEndsWithStatusOneAndNoDrive) {
    const fs::path dir = fs::temp_directory_path() / ("korvalix-nodata-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "empty");
    std::ofstream(dir / "script.txt") << "space idle*5\n";
    const Said said = runProgram("--headless --script " + (dir / "script.txt").string(),
                                 "KORVALIX_DATA=" + (dir / "empty").string() + " XDG_DATA_HOME=" + (dir / "data").string());
    EXPECT_EQ(said.status, 1);
    EXPECT_NE(said.err.find("holds no alku.gif"), std::string::npos) << said.err;
    EXPECT_FALSE(fs::exists(dir / "data")) << "no drive laid out";
    fs::remove_all(dir);
}

}  // namespace
