// The program as a whole, headless: a key script and a seed in, dumps out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/command_run.hpp"
#include "support/file_bytes.hpp"
#include "support/scratch_drive.hpp"

namespace korvalix::testing {
namespace {

// Runs the built program headless on `drive` (the run may write scores and
// speed) with the given script text and any further arguments; the dumps go
// beside the drive.
int runBinary(const ScratchDrive& drive, const std::string& script, const std::vector<std::string>& extra = {}) {
    writeFileBytes(drive.beside("script.txt"), script);
    std::vector<std::string> arguments{korvalixBinary().string(), "--headless", "--drive", drive.path().string(), "--script",
                     drive.beside("script.txt").string(), "--dump-state", drive.beside("state.json").string(),
                     "--dump-screen", drive.beside("screen.bin").string(), "--screenshot",
                     drive.beside("shot.png").string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    CommandFiles files;
    files.errors = drive.beside("stderr.txt");
    return runCommand(arguments, files);
}

const char* const playScript =
    "seed=1\n"
    "left*3 enter space \"Ace\" enter space\n"
    "idle*50 space idle*3 space idle*3 space up*20 space*10 idle*200 down*30 space*20 idle*100\n";

TEST(BinaryRun, SameScriptAndSeedGiveByteIdenticalDumps) {
    ScratchDrive first, second;
    ASSERT_EQ(runBinary(first, playScript), 0) << fileBytes(first.beside("stderr.txt"));
    ASSERT_EQ(runBinary(second, playScript), 0) << fileBytes(second.beside("stderr.txt"));
    for (const char* file : {"state.json", "screen.bin", "shot.png"}) {
        std::string a = fileBytes(first.beside(file)), b = fileBytes(second.beside(file));
        EXPECT_FALSE(a.empty()) << file;
        EXPECT_EQ(a, b) << file;
    }
    EXPECT_EQ(fileBytes(first.beside("screen.bin")).size(), 64000u + 768u);
    EXPECT_NE(fileBytes(first.beside("state.json")).find("\"mode\": \"graphics\""), std::string::npos);
}

TEST(BinaryRun, ARecordingReplaysTheSameGame) {
    ScratchDrive original, replay;
    ASSERT_EQ(runBinary(original, playScript, {"--record", original.beside("recorded.txt").string()}), 0);
    ASSERT_EQ(runBinary(replay, fileBytes(original.beside("recorded.txt"))), 0)
        << fileBytes(replay.beside("stderr.txt"));
    EXPECT_EQ(fileBytes(original.beside("state.json")), fileBytes(replay.beside("state.json")));
    EXPECT_EQ(fileBytes(original.beside("screen.bin")), fileBytes(replay.beside("screen.bin")));
}

TEST(BinaryRun, BadCommandLinesAndScriptsEndWithStatusTwo) {
    const struct {
        const char* script;
        std::vector<std::string> extra;
    } cases[] = {
        {"left*3 nonsense", {}},
        {"idle", {"--frobnicate"}},
        {"idle", {"--seed", "many"}},
        {"idle", {"--fullscreen", "--windowed"}},
        {"idle", {"--sound", "--no-sound"}},
    };
    for (const auto& c : cases) {
        ScratchDrive drive;
        EXPECT_EQ(runBinary(drive, c.script, c.extra), 2) << c.script;
    }
}

}  // namespace
}  // namespace korvalix::testing
