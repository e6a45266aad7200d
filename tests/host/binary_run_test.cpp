// The program as a whole, headless: a key script and a seed in, dumps out.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "support/command_run.hpp"
#include "support/file_bytes.hpp"
#include "support/limited_child.hpp"
#include "support/program_run.hpp"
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

TEST(BinaryRun, VersionIsTheProjectsRelease) {
    const std::string lists = fileBytes(std::filesystem::path(KORVALIX_SOURCE_DIR) / "CMakeLists.txt");
    const std::string opening = "project(korvalix VERSION ";
    const size_t at = lists.find(opening);
    ASSERT_NE(at, std::string::npos);
    const size_t from = at + opening.size();
    const std::string release = lists.substr(from, lists.find_first_of(" \n)", from) - from);

    ScratchDrive scratch(ScratchDrive::Start::empty);
    CommandFiles files;
    files.output = scratch.beside("out.txt");
    EXPECT_EQ(runCommand({korvalixBinary().string(), "--version"}, files), 0);
    const std::string said = fileBytes(scratch.beside("out.txt"));
    EXPECT_EQ(said.rfind("korvalix " + release, 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
}

TEST(BinaryRun, MissingInstalledDataEndsWithStatusOneAndNoDrive) {
    ScratchDrive scratch(ScratchDrive::Start::empty);
    writeFileBytes(scratch.beside("script.txt"), "space idle*5\n");
    CommandFiles files;
    files.errors = scratch.beside("stderr.txt");
    // The drive folder is empty: no installed data in it.
    files.environment = {"KORVALIX_DATA=" + scratch.path().string(),
                         "XDG_DATA_HOME=" + scratch.beside("data").string()};
    EXPECT_EQ(runCommand({korvalixBinary().string(), "--headless", "--script", scratch.beside("script.txt").string()},
                         files),
              1);
    const std::string said = fileBytes(scratch.beside("stderr.txt"));
    EXPECT_NE(said.find("holds no alku.gif"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(scratch.beside("data"))) << "no player's drive laid out";
}

// The program run with `arguments`, where {drive} stands for the drive and
// {beside} for the folder beside it: its status and what it said on stderr.
struct Ended {
    int status;
    std::string errors;
};

Ended runWith(const ScratchDrive& drive, std::vector<std::string> arguments, CommandFiles files = {}) {
    for (std::string& argument : arguments) {
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{drive}", drive.path().string()},
                                         {"{beside}", drive.beside("").string()}})
            for (std::size_t at; (at = argument.find(key)) != std::string::npos;) argument.replace(at, key.size(), value);
    }
    arguments.insert(arguments.begin(), korvalixBinary().string());
    files.errors = drive.beside("stderr.txt");
    const int status = runCommand(arguments, files);
    return {status, fileBytes(drive.beside("stderr.txt"))};
}

// Every end with status 1 says on stderr what ended it; the first failure,
// which brings up the dialog, says why it came.
TEST(LastWords, EveryEndWithStatusOneSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(const ScratchDrive&)> setUp;
        std::string script;
        int status;
        std::vector<std::string> lines;  // what stderr holds, line by line
    };
    const Case cases[] = {
        {"a refused picture", [](const ScratchDrive& d) { d.put("KORVALIX/alku.gif", "GIF89a"); }, "idle", 1,
         {"korvalix: Not a GIF87a file."}},
        {"the dialog's check", [](const ScratchDrive& d) { d.remove("korvalix.dat"); }, "\"c:\\games\" enter idle", 1,
         {"korvalix: File not found (C:\\KORVALIX.DAT): asking for the installation folder",
          "korvalix: Either the Folder Name in the path or the foldername$ is incorrect!",
          "korvalix: They do not match - Please make the correction and run again!"}},
        {"a second failure", [](const ScratchDrive& d) { d.remove("KORVALIX/speed.cfg"); }, "enter idle", 1,
         {"korvalix: File not found (C:\\KORVALIX\\SPEED.CFG): asking for the installation folder",
          "korvalix: File not found (C:\\KORVALIX\\SPEED.CFG)"}},
        {"a first failure and no second", [](const ScratchDrive& d) { d.put("korvalix.dat", "C:\\NOWHERE\r\n"); },
         "idle", 0, {"korvalix: Path not found (C:\\NOWHERE): asking for the installation folder"}},
        {"a game that goes as it should", {}, "idle", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDrive drive;
        if (c.setUp) c.setUp(drive);
        writeFileBytes(drive.beside("keys.txt"), c.script);
        const Ended ended = runWith(drive, {"--headless", "--drive", "{drive}", "--script", "{beside}/keys.txt"});
        EXPECT_EQ(ended.status, c.status);
        std::string expected;
        for (const std::string& line : c.lines) expected += line + "\n";
        EXPECT_EQ(ended.errors, expected);
    }
    ScratchDrive drive;
    writeFileBytes(drive.beside("junk.gif"), "GIF87a");
    const Ended shown = runWith(drive, {"--headless", "--show", "{beside}/junk.gif"});
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.errors, "korvalix: Unknown extension type.\n");
}

// Before any picture the screen has the VGA's own colours, so a refusal is
// white on black, readable on the screen and in a screenshot; --show keeps
// its fresh all-black palette.
TEST(LastWords, TextBeforeAnyPictureIsWhiteOnBlack) {
    ScratchDrive drive;
    drive.remove("KORVALIX/alku.gif");  // opened, created empty, refused
    const ProgramRun run = runHeadless(drive, "idle");
    ASSERT_EQ(run.status, 1);
    ASSERT_EQ(run.screen.size(), 64000u + 768u);
    std::size_t glyphPixels = 0;
    for (std::size_t i = 0; i < 320 * 8; ++i) {
        const auto index = static_cast<uint8_t>(run.screen[i]);
        if (index == 0) continue;
        ++glyphPixels;
        EXPECT_EQ(run.screen.substr(64000 + 3 * index, 3), std::string(3, '\x3f')) << "colour " << int(index);
    }
    EXPECT_GT(glyphPixels, 0u) << "the message is on row 1";
    EXPECT_EQ(run.screen.substr(64000, 3), std::string(3, '\0')) << "on black";

    writeFileBytes(drive.beside("junk.gif"), "GIF87a");
    Options show;
    show.show = drive.beside("junk.gif");
    const ProgramRun shown = runHeadless(drive, "", show);
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.screen.substr(64000), std::string(768, '\0'));
}

// The command line: what cannot work is said at once (status 2), an output
// that cannot be written fails the run after it has run (status 1).
TEST(CommandLine, ProblemsAreNamed) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string said;  // a part of what stderr holds
        bool usage = false;  // a fault of the options themselves
    };
    const Case cases[] = {
        {"headless without a script", {"--headless", "--drive", "{drive}"}, 2, "--headless needs --script", true},
        {"a folder as the script", {"--headless", "--drive", "{drive}", "--script", "{beside}"}, 2, "a folder, not a file"},
        {"a device as the script", {"--headless", "--drive", "{drive}", "--script", "/dev/zero"}, 2,
         "a device, not a file"},
        {"a 6 GB script", {"--headless", "--drive", "{drive}", "--script", "{beside}/huge.txt"}, 2, "larger than 64 MB"},
        {"a script that is not there", {"--headless", "--drive", "{drive}", "--script", "{beside}/none.txt"}, 2,
         "cannot read the script"},
        {"a drive that is not there", {"--headless", "--drive", "{beside}/nowhere", "--script", "{beside}/keys.txt"}, 2,
         "does not exist"},
        {"a drive that is a file", {"--headless", "--drive", "{beside}/keys.txt", "--script", "{beside}/keys.txt"}, 2,
         "is not a directory"},
        {"an option that does not exist", {"--fulscreen"}, 2, "korvalix: unknown option \"--fulscreen\"; try --help\n", true},
        {"a filter that does not exist", {"--filter", "smooth"}, 2, "--filter needs whole or sharp", true},
        {"a dump that cannot be written",
         {"--headless", "--drive", "{drive}", "--script", "{beside}/keys.txt", "--dump-state", "{beside}/no/state.json"}, 1,
         "cannot write"},
        {"a screenshot that cannot be written",
         {"--headless", "--drive", "{drive}", "--script", "{beside}/keys.txt", "--screenshot", "{beside}/no/shot.png"}, 1,
         "cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDrive drive;
        writeFileBytes(drive.beside("keys.txt"), "idle");
        writeFileBytes(drive.beside("huge.txt"), "");
        ASSERT_EQ(::truncate(drive.beside("huge.txt").c_str(), 6LL << 30), 0);
        const Ended ended = runWith(drive, c.arguments);
        EXPECT_EQ(ended.status, c.status);
        EXPECT_NE(ended.errors.find(c.said), std::string::npos) << ended.errors;
        // A bad command line is one line that names it, never the whole help.
        if (c.usage) {
            EXPECT_EQ(std::count(ended.errors.begin(), ended.errors.end(), '\n'), 1) << ended.errors;
            EXPECT_NE(ended.errors.find("try --help"), std::string::npos) << ended.errors;
        }
    }

    // "-" reads the script from standard input.
    ScratchDrive drive;
    writeFileBytes(drive.beside("keys.txt"), "idle*3");
    CommandFiles files;
    files.input = drive.beside("keys.txt");
    const Ended piped =
        runWith(drive, {"--headless", "--drive", "{drive}", "--script", "-", "--dump-state", "{beside}/state.json"}, files);
    EXPECT_EQ(piped.status, 0) << piped.errors;
    EXPECT_NE(fileBytes(drive.beside("state.json")).find("\"polls\": 4"), std::string::npos);
}

// What stands in a game file's place and is no regular file, or is far too
// large, gives a clear message in a program whose address space is 256 MB.
TEST(SpecialFiles, EachGivesAClearMessage) {
    struct Case {
        const char* name;
        std::function<bool(const ScratchDrive&)> setUp;  // false: cannot be made here
        std::string script;
        std::string said;
    };
    auto sparse = [](const std::string& name) {
        return [name](const ScratchDrive& d) {
            d.put(name, "");
            return ::truncate((d / name).c_str(), 6LL << 30) == 0;
        };
    };
    const Case cases[] = {
        {"a FIFO as speed.cfg",
         [](const ScratchDrive& d) {
             d.remove("KORVALIX/speed.cfg");
             return ::mkfifo((d / "KORVALIX/speed.cfg").c_str(), 0644) == 0;
         },
         "idle", "korvalix: Path/File access error (C:\\KORVALIX\\SPEED.CFG): asking for the installation folder\n"},
        {"a device as alku.gif",
         [](const ScratchDrive& d) {
             d.remove("KORVALIX/alku.gif");
             return ::mknod((d / "KORVALIX/alku.gif").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;
         },
         "idle", "korvalix: Path/File access error (C:\\KORVALIX\\ALKU.GIF): asking for the installation folder\n"},
        {"a 6 GB sparse hlp.f", sparse("KORVALIX/hlp.f"), "seed=1 down*4 left*3 space idle*10 space enter idle*10",
         "korvalix: Out of string space (C:\\KORVALIX\\HLP.F): asking for the installation folder\n"},
        {"a 6 GB sparse alku.gif", sparse("KORVALIX/alku.gif"), "idle",
         "korvalix: Out of memory (C:\\KORVALIX\\ALKU.GIF): asking for the installation folder\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDrive drive;
        if (!c.setUp(drive)) continue;  // a device needs root
        writeFileBytes(drive.beside("keys.txt"), c.script);
        std::vector<std::string> arguments{"--headless", "--drive", "{drive}", "--script", "{beside}/keys.txt"};
        Ended ended{};
        if (addressSpaceCanBeLimited) {
            // sh sets the limit and becomes the program: no shell line, the arguments pass whole.
            std::vector<std::string> limited{"sh", "-c", "ulimit -v 262144 && exec \"$@\"", "sh",
                                             korvalixBinary().string()};
            for (std::string& argument : arguments) {
                if (argument == "{drive}") argument = drive.path().string();
                if (argument == "{beside}/keys.txt") argument = drive.beside("keys.txt").string();
            }
            limited.insert(limited.end(), arguments.begin(), arguments.end());
            CommandFiles files;
            files.errors = drive.beside("stderr.txt");
            ended = {runCommand(limited, files), fileBytes(drive.beside("stderr.txt"))};
        } else {
            ended = runWith(drive, arguments);
        }
        EXPECT_EQ(ended.status, 0) << "the dialog comes; the script ends in it";
        EXPECT_EQ(ended.errors, c.said);
    }
}

}  // namespace
}  // namespace korvalix::testing
