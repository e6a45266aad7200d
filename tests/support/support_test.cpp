// The test support itself: scratch drives leave nothing behind, the program
// run in process reports what the program did, and a command's arguments
// reach it whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/command_run.hpp"
#include "support/file_bytes.hpp"
#include "support/program_run.hpp"
#include "support/scratch_drive.hpp"
#include "support/state_json.hpp"

namespace korvalix::testing {
namespace {

namespace fs = std::filesystem;

TEST(ScratchDrive, ACopyOfTheReadyDriveOrAnEmptyOneGoneAtTheEnd) {
    fs::path copied, empty;
    {
        ScratchDrive drive, other(ScratchDrive::Start::empty);
        copied = drive.path();
        empty = other.path();
        EXPECT_NE(copied, empty);
        EXPECT_EQ(drive.get("korvalix.dat"), fileBytes(readyDrive() / "korvalix.dat"));
        EXPECT_EQ(drive.get("KORVALIX/scores.1"), fileBytes(readyDrive() / "KORVALIX/scores.1"));
        EXPECT_TRUE(fs::is_empty(other.path()));

        drive.put("KORVALIX/speed.cfg", " 1 \r\n");
        other.put("NEW/FOLDER/file.txt", "made with its folders");
        EXPECT_EQ(drive.get("KORVALIX/speed.cfg"), " 1 \r\n");
        EXPECT_EQ(other.get("NEW/FOLDER/file.txt"), "made with its folders");
        EXPECT_NE(fileBytes(readyDrive() / "KORVALIX/speed.cfg"), " 1 \r\n") << "the ready drive is never written";

        drive.remove("korvalix.dat");
        EXPECT_EQ(drive.get("korvalix.dat"), std::nullopt);
        EXPECT_EQ(drive.get("KORVALIX"), std::nullopt) << "a folder is no file";
        writeFileBytes(drive.beside("keys.txt"), "idle");
        EXPECT_EQ(drive.beside("keys.txt").parent_path(), drive.path().parent_path()) << "beside, not on, the drive";
    }
    EXPECT_FALSE(fs::exists(copied.parent_path()));
    EXPECT_FALSE(fs::exists(empty.parent_path()));
}

TEST(ProgramRunInProcess, StatusStateScreenAndStderrComeBack) {
    ScratchDrive drive;
    const ProgramRun title = runHeadless(drive, "seed=1 idle*3");
    EXPECT_EQ(title.status, 0);
    EXPECT_NE(title.state.find("\"picture\": \"alku.gif\""), std::string::npos) << title.state;
    EXPECT_EQ(title.screen.size(), 64000u + 768u);
    EXPECT_EQ(title.errors, "");

    const ProgramRun badScript = runHeadless(drive, "left nonsense");
    EXPECT_EQ(badScript.status, 2);
    EXPECT_NE(badScript.errors.find("nonsense"), std::string::npos) << badScript.errors;
    EXPECT_EQ(badScript.state, "") << "no dump of an earlier run is left to be read";

    // A second failure at start-up ends the program with its message.
    drive.remove("KORVALIX/speed.cfg");
    const ProgramRun failed = runHeadless(drive, "enter idle");
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.errors.find("File not found"), std::string::npos) << failed.errors;
    EXPECT_EQ(failed.screen.size(), 4000u) << "the install dialog's text mode";

    // stderr is the test's own again.
    std::fputs("after the run\n", stderr);
    std::fflush(stderr);
    EXPECT_EQ(fileBytes(drive.beside("stderr.txt")).find("after the run"), std::string::npos);
}

TEST(StateJson, ReadsTheDumpsShapesAndRefusesWhatItCannotRead) {
    const Json dump = parseJson(R"({"mode": "text", "frames": 0, "virtualSeconds": 7.25,
        "textCells": ["a\u00b1\"\\", ""], "state": {"pilots": [{"x": -3}, {"x": 12}]}, "flag": true})");
    EXPECT_EQ(dump["mode"].text, "text");
    EXPECT_EQ(dump["mode"].kind, Json::Kind::string);
    EXPECT_EQ(dump["frames"].kind, Json::Kind::number);
    EXPECT_EQ(dump["virtualSeconds"].number, 7.25);
    EXPECT_EQ(dump["textCells"][0].text, std::string("a\xb1\"\\"));
    EXPECT_EQ(dump["textCells"].items.size(), 2u);
    EXPECT_EQ(dump["state"]["pilots"][0]["x"].integer(), -3);
    EXPECT_EQ(dump["state"]["pilots"][1]["x"].integer(), 12);
    EXPECT_TRUE(dump.has("flag"));
    EXPECT_FALSE(dump.has("picture"));
    EXPECT_THROW(dump["picture"], std::out_of_range);
    EXPECT_THROW(dump["state"]["pilots"][2], std::out_of_range);

    for (const char* broken : {"", "{\"mode\": ", "{\"a\": 1} 2", "[1, }", "{\"a\": \"\\u00"})
        EXPECT_THROW(parseJson(broken), std::runtime_error) << broken;
}

TEST(CommandRun, ArgumentsReachTheProgramWholeAndItsEndIsReported) {
    ScratchDrive scratch(ScratchDrive::Start::empty);
    CommandFiles files;
    files.output = scratch.beside("out.txt");
    files.errors = scratch.beside("err.txt");
    files.environment = {"KORVALIX_PROBE=a b"};
    const std::string odd = "it's a \"drive\" $HOME;*";
    EXPECT_EQ(runCommand({"sh", "-c", "printf '%s|' \"$@\" \"$KORVALIX_PROBE\"; echo said >&2", "sh", odd, ""}, files),
              0);
    EXPECT_EQ(fileBytes(*files.output), odd + "||a b|");
    EXPECT_EQ(fileBytes(*files.errors), "said\n");

    const struct {
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {{"sh", "-c", "exit 3"}, 3},
        {{"sh", "-c", "kill -9 $$"}, -1},
        {{"/nonexistent/program"}, -1},
        {{}, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(runCommand(c.arguments), c.status) << ::testing::PrintToString(c.arguments);
}

TEST(CommandRun, TheBuiltProgramTakesADriveWhosePathNeedsQuoting) {
    ScratchDrive scratch;
    const fs::path folder = scratch.beside("it's a \"drive\" $HOME;*");
    fs::create_directory(folder);
    fs::copy(scratch.path(), folder / "drive", fs::copy_options::recursive);
    writeFileBytes(folder / "keys.txt", "seed=1 idle");
    EXPECT_EQ(runCommand({korvalixBinary().string(), "--headless", "--drive", (folder / "drive").string(), "--script",
                          (folder / "keys.txt").string(), "--dump-state", (folder / "state.json").string()}),
              0);
    EXPECT_NE(fileBytes(folder / "state.json").find("\"picture\": \"alku.gif\""), std::string::npos);
}

}  // namespace
}  // namespace korvalix::testing
