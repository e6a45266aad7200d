// The program as a whole, headless: a key script and a seed in, dumps out.
#include <gtest/gtest.h>

#include "support/file_bytes.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/limited_child.hpp"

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

// A whole run of the program on a fresh copy of the ready drive: the command
// line given (with {drive} and {dir} filled in), what it said on stderr.
struct ProgramRun {
    int status;
    std::string errors;
    fs::path dir;
};

ProgramRun runProgram(const std::string& name, const std::string& arguments, const std::function<void(const fs::path&)>& setUp = {},
               const std::string& before = "") {
    fs::path dir = fs::temp_directory_path() / ("korvalix-words-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(KORVALIX_TEST_DRIVE, dir / "drive", fs::copy_options::recursive);
    if (setUp) setUp(dir);
    auto fill = [&](std::string text) {
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{drive}", (dir / "drive").string()},
                                         {"{dir}", dir.string()}})
            for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
        return text;
    };
    const std::string command = fill(before) + " '" + KORVALIX_BINARY + "' " + fill(arguments) + " 2>'" +
                                (dir / "stderr.txt").string() + "' >/dev/null";
    const int status = std::system(("sh -c \"" + command + "\"").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), fileBytes(dir / "stderr.txt"), dir};
}

void writeScript(const fs::path& dir, const std::string& text) { std::ofstream(dir / "keys.txt") << text; }

// Every end with status 1 says on stderr what ended it; the first failure,
// which brings up the dialog, says why it came.
TEST(LastWords, EveryEndWithStatusOneSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> setUp;
        std::string script;
        int status;
        std::vector<std::string> lines;  // what stderr holds, line by line
    };
    const Case cases[] = {
        {"a refused picture", [](const fs::path& dir) { std::ofstream(dir / "drive/KORVALIX/alku.gif") << "GIF89a"; },
         "idle", 1, {"korvalix: Not a GIF87a file."}},
        {"the dialog's check",
         [](const fs::path& dir) { fs::remove(dir / "drive/korvalix.dat"); },
         "\"c:\\games\" enter idle", 1,
         {"korvalix: File not found (C:\\KORVALIX.DAT): asking for the installation folder",
          "korvalix: Either the Folder Name in the path or the foldername$ is incorrect!",
          "korvalix: They do not match - Please make the correction and run again!"}},
        {"a second failure",
         [](const fs::path& dir) { fs::remove(dir / "drive/KORVALIX/speed.cfg"); },
         "enter idle", 1,
         {"korvalix: File not found (C:\\KORVALIX\\SPEED.CFG): asking for the installation folder",
          "korvalix: File not found (C:\\KORVALIX\\SPEED.CFG)"}},
        {"a first failure and no second", [](const fs::path& dir) { std::ofstream(dir / "drive/korvalix.dat") << "C:\\NOWHERE\r\n"; },
         "idle", 0, {"korvalix: Path not found (C:\\NOWHERE): asking for the installation folder"}},
        {"a game that goes as it should", {}, "idle", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run = runProgram("case", "--headless --drive {drive} --script {dir}/keys.txt", [&](const fs::path& dir) {
            writeScript(dir, c.script);
            if (c.setUp) c.setUp(dir);
        });
        EXPECT_EQ(run.status, c.status);
        std::string expected;
        for (const std::string& line : c.lines) expected += line + "\n";
        EXPECT_EQ(run.errors, expected);
        fs::remove_all(run.dir);
    }
    ProgramRun shown = runProgram("show", "--headless --show {dir}/junk.gif", [](const fs::path& dir) {
        std::ofstream(dir / "junk.gif") << "GIF87a";
    });
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.errors, "korvalix: Unknown extension type.\n");
    fs::remove_all(shown.dir);
}

// The command line: what cannot work is said at once (status 2), an output
// that cannot be written fails the run after it has run (status 1).
TEST(CommandLine, ProblemsAreNamed) {
    struct Case {
        const char* name;
        std::string arguments;
        int status;
        std::string said;  // a part of what stderr holds
    };
    const Case cases[] = {
        {"headless without a script", "--headless --drive {drive}", 2, "--headless needs --script"},
        {"a folder as the script", "--headless --drive {drive} --script {dir}", 2, "a folder, not a file"},
        {"a device as the script", "--headless --drive {drive} --script /dev/zero", 2, "a device, not a file"},
        {"a script that is not there", "--headless --drive {drive} --script {dir}/none.txt", 2,
         "cannot read the script"},
        {"a drive that is not there", "--headless --drive {dir}/nowhere --script {dir}/keys.txt", 2,
         "does not exist"},
        {"a drive that is a file", "--headless --drive {dir}/keys.txt --script {dir}/keys.txt", 2,
         "is not a directory"},
        {"a dump that cannot be written", "--headless --drive {drive} --script {dir}/keys.txt --dump-state {dir}/no/state.json",
         1, "cannot write"},
        {"a screenshot that cannot be written",
         "--headless --drive {drive} --script {dir}/keys.txt --screenshot {dir}/no/shot.png", 1, "cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run = runProgram("cli", c.arguments, [](const fs::path& dir) { writeScript(dir, "idle"); });
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
        fs::remove_all(run.dir);
    }

    // "-" reads the script from standard input.
    ProgramRun piped = runProgram("stdin", "--headless --drive {drive} --script - --dump-state {dir}/state.json", {},
                           "printf 'idle*3' |");
    EXPECT_EQ(piped.status, 0) << piped.errors;
    EXPECT_NE(fileBytes(piped.dir / "state.json").find("\"polls\": 4"), std::string::npos);
    fs::remove_all(piped.dir);
}

// What stands in a game file's place and is no regular file, or is far too
// large, gives a clear message in a program whose address space is 256 MB.
TEST(SpecialFiles, EachGivesAClearMessage) {
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> setUp;  // false: cannot be made here
        std::string script;
        std::string said;
    };
    const std::string limit = korvalix::testing::addressSpaceCanBeLimited ? "ulimit -v 262144;" : "";
    const Case cases[] = {
        {"a FIFO as speed.cfg",
         [](const fs::path& dir) {
             fs::remove(dir / "drive/KORVALIX/speed.cfg");
             return ::mkfifo((dir / "drive/KORVALIX/speed.cfg").c_str(), 0644) == 0;
         },
         "idle", "korvalix: Path/File access error (C:\\KORVALIX\\SPEED.CFG): asking for the installation folder\n"},
        {"a device as alku.gif",
         [](const fs::path& dir) {
             fs::remove(dir / "drive/KORVALIX/alku.gif");
             return ::mknod((dir / "drive/KORVALIX/alku.gif").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;
         },
         "idle", "korvalix: Path/File access error (C:\\KORVALIX\\ALKU.GIF): asking for the installation folder\n"},
        {"a 6 GB sparse hlp.f",
         [](const fs::path& dir) { return ::truncate((dir / "drive/KORVALIX/hlp.f").c_str(), 0) == 0 &&
                                          ::truncate((dir / "drive/KORVALIX/hlp.f").c_str(), 6LL << 30) == 0; },
         "seed=1 down*4 left*3 space idle*10 space enter idle*10", "korvalix: Out of string space (C:\\KORVALIX\\HLP.F): asking for the installation folder\n"},
        {"a 6 GB sparse alku.gif",
         [](const fs::path& dir) { return ::truncate((dir / "drive/KORVALIX/alku.gif").c_str(), 6LL << 30) == 0; },
         "idle", "korvalix: Out of memory (C:\\KORVALIX\\ALKU.GIF): asking for the installation folder\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool made = true;
        ProgramRun run = runProgram("special", "--headless --drive {drive} --script {dir}/keys.txt", [&](const fs::path& dir) {
            writeScript(dir, c.script);
            made = c.setUp(dir);
        }, limit);
        if (made) {
            EXPECT_EQ(run.status, 0) << "the dialog comes; the script ends in it";
            EXPECT_EQ(run.errors, c.said);
        }
        fs::remove_all(run.dir);
    }
}

}  // namespace
