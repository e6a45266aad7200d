#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "platform/clock.hpp"
#include "platform/failure.hpp"
#include "platform/files.hpp"
#include "platform/host_files.hpp"
#include "platform/timing.hpp"
#include "support/scratch_drive.hpp"

#include "support/limited_child.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace korvalix {
namespace {

// A scratch directory holding the drive and, beside it, a folder that lies
// outside the drive, so that an escape would find something real.
struct FilesTest : ::testing::Test {
    testing::ScratchDrive scratchDrive{testing::ScratchDrive::Start::empty};
    fs::path scratch = scratchDrive.beside("");
    fs::path drive = scratchDrive.path();
    Clock clock;
    std::unique_ptr<Files> files;

    void SetUp() override {
        fs::create_directories(drive / "Korvalix");
        fs::create_directories(scratch / "outside");
        put(scratch / "outside" / "secret.txt", "secret");
        files = std::make_unique<Files>(drive, clock);
    }
    void TearDown() override { files.reset(); }

    static void put(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string get(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<std::string> listing(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure.what();
    }
    return "";
}

TEST_F(FilesTest, PathsMatchWhatExistsIgnoringCase) {
    put(drive / "Korvalix" / "SCORES.1", "x");
    EXPECT_EQ(files->resolve("C:\\KORVALIX"), drive / "Korvalix");
    EXPECT_EQ(files->resolve("c:\\korvalix\\scores.1"), drive / "Korvalix" / "SCORES.1");
    EXPECT_EQ(files->resolve("\\"), drive);
    EXPECT_EQ(files->resolve("korvalix.dat"), drive / "korvalix.dat") << "a new name in an existing folder";

    files->chdir("C:\\KORVALIX");
    EXPECT_EQ(files->currentDirectory(), "C:\\Korvalix");
    EXPECT_EQ(files->resolve("Scores.1"), drive / "Korvalix" / "SCORES.1");
    files->goToRoot();
    EXPECT_EQ(files->currentDirectory(), "C:\\");
    files->chdir("korvalix");
    EXPECT_EQ(files->currentDirectory(), "C:\\Korvalix");
    files->chdir("\\");
    EXPECT_EQ(files->currentDirectory(), "C:\\");
}

// Nothing typed or read from a file reaches outside the drive's directory.
TEST_F(FilesTest, PathsThatWouldLeaveTheDriveAreNotFound) {
    fs::create_symlink(scratch / "outside", drive / "Korvalix" / "LINK");
    fs::create_symlink(scratch / "outside" / "secret.txt", drive / "Korvalix" / "secret.txt");
    const std::string outsideHost = (scratch / "outside").string();
    const std::string paths[] = {
        "..",
        "C:\\..\\outside",
        "C:\\KORVALIX\\..\\..\\outside",
        ".",
        "C:\\.\\KORVALIX",
        "C:/KORVALIX",
        "KORVALIX/../../outside",
        outsideHost,
        "D:\\KORVALIX",
        "A:\\",
        "C:\\KORVALIX\\",
        "C:\\\\KORVALIX",
        "",
        "C:",
        "C:\\NOWHERE\\KORVALIX",
        "C:\\KORVALIX\\LINK",
        "C:\\KORVALIX\\LINK\\secret.txt",
        "C:\\KORVALIX\\secret.txt",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(failureOf([&] { files->chdir(path); }), Failure::pathNotFound);
        EXPECT_EQ(failureOf([&] { files->open(path, OpenMode::output); files->write("x"); files->close(); }),
                  Failure::pathNotFound);
        EXPECT_EQ(failureOf([&] { files->open(path, OpenMode::input); }), Failure::pathNotFound);
        EXPECT_EQ(files->currentDirectory(), "C:\\");
    }
    EXPECT_EQ(get(scratch / "outside" / "secret.txt"), "secret");
    EXPECT_EQ(listing(scratch / "outside"), std::vector<std::string>{"secret.txt"});

    // The pointer file is outside input: a path read from it cannot climb out either.
    put(drive / "korvalix.dat", "C:\\KORVALIX\\..\\..\\outside\r\n");
    files->open("korvalix.dat", OpenMode::input);
    const std::string path = files->readLine();
    files->close();
    EXPECT_EQ(path, "C:\\KORVALIX\\..\\..\\outside");
    EXPECT_EQ(failureOf([&] { files->chdir(path); }), Failure::pathNotFound);
}

TEST_F(FilesTest, MissingFilesFailAsDosSaidIt) {
    EXPECT_EQ(failureOf([&] { files->open("scores.1", OpenMode::input); }), Failure::fileNotFound);
    EXPECT_EQ(failureOf([&] { files->kill("scores.1"); }), Failure::fileNotFound);
    EXPECT_EQ(failureOf([&] { files->chdir("GAME"); }), Failure::pathNotFound);
    EXPECT_EQ(failureOf([&] { files->open("GAME\\scores.1", OpenMode::input); }), Failure::pathNotFound);
    EXPECT_FALSE(files->isOpen());

    put(drive / "KORVALIX.DAT", "x");
    files->kill("korvalix.dat");
    EXPECT_FALSE(fs::exists(drive / "KORVALIX.DAT"));
}

TEST_F(FilesTest, OutputReplacesTheOldFileOnlyWhenClosed) {
    const fs::path speed = drive / "Korvalix" / "speed.cfg";
    put(speed, " 5000 \r\n");
    files->chdir("KORVALIX");

    files->open("SPEED.CFG", OpenMode::output);
    files->writeNumber(4500);
    EXPECT_EQ(get(speed), " 5000 \r\n") << "the old file stands while the new one is written";
    files->abandon();  // a failure unwound past the close
    EXPECT_EQ(get(speed), " 5000 \r\n");
    EXPECT_EQ(listing(drive / "Korvalix"), std::vector<std::string>{"speed.cfg"});

    // A failure that never reaches close or abandon: the next open drops it.
    try {
        files->open("speed.cfg", OpenMode::output);
        files->write("half");
        throw Failure(Failure::overflow);
    } catch (const Failure&) {
    }
    files->open("speed.cfg", OpenMode::input);
    EXPECT_EQ(files->readNumberField(), 5000);
    files->close();

    files->open("speed.cfg", OpenMode::output);
    files->writeNumber(4500);
    files->writeLineEnd();
    files->close();
    EXPECT_EQ(get(speed), " 4500 \r\n");
    EXPECT_EQ(listing(drive / "Korvalix"), std::vector<std::string>{"speed.cfg"});

    files->open("new.txt", OpenMode::output);
    files->writeNumber(-7);
    files->write("Ann & Bob");
    files->close();
    EXPECT_EQ(get(drive / "Korvalix" / "new.txt"), "-7 Ann & Bob");
}

// Two games writing one file at once each write a temporary of their own,
// and a game removes beside the file only what no writer holds: a temporary
// left by a game killed while writing, and a link planted under such a name
// (the link goes, never what it points to). Another game's temporary stays.
TEST_F(FilesTest, LeftoversGoAndAnotherGamesWorkStays) {
    const fs::path folder = drive / "Korvalix";
    put(folder / "speed.cfg", " 5000 \r\n");
    put(folder / "speed.cfg.korvalix-new", "left by an older game");
    put(folder / "speed.cfg.korvalix-new-1-2-3", "left by a killed game");
    fs::create_symlink(scratch / "outside" / "secret.txt", folder / "speed.cfg.korvalix-new-planted");
    fs::create_symlink(scratch / "outside" / "secret.txt", folder / "speed.cfg.korvalix-new-4-5-6");

    const HostFolder held = HostFolder::open(folder);
    std::optional<ReplacingFile> otherGame;
    otherGame.emplace(held, "speed.cfg");
    ASSERT_EQ(otherGame->error(), 0);
    const std::string theirs = otherGame->temporaryName();
    ASSERT_TRUE(theirs.starts_with("speed.cfg.korvalix-new-"));

    files->chdir("KORVALIX");
    files->open("speed.cfg", OpenMode::output);
    files->writeNumber(4500);
    files->writeLineEnd();
    files->close();
    EXPECT_EQ(get(folder / "speed.cfg"), " 4500 \r\n");
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"speed.cfg", theirs}));
    EXPECT_EQ(get(scratch / "outside" / "secret.txt"), "secret");

    // The other game finishes after us: its whole file wins, nothing is torn.
    const std::string content = " 3000 \r\n";
    ASSERT_EQ(otherGame->write(std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size())), 0);
    ASSERT_EQ(otherGame->commit(), 0);
    otherGame.reset();
    EXPECT_EQ(get(folder / "speed.cfg"), " 3000 \r\n");
    EXPECT_EQ(listing(folder), std::vector<std::string>{"speed.cfg"});
}

TEST_F(FilesTest, BinaryReadsPastTheEndGiveZeros) {
    files->open("sheet.bin", OpenMode::binary);  // missing: created empty
    EXPECT_EQ(files->readWord(), 0);
    files->close();
    EXPECT_TRUE(fs::exists(drive / "sheet.bin"));
    EXPECT_EQ(fs::file_size(drive / "sheet.bin"), 0u);

    put(drive / "sheet.bin", std::string("\x34\x12\xff\xff\x80\x00\x07", 7));
    files->open("SHEET.BIN", OpenMode::binary);
    EXPECT_EQ(files->readWord(), 0x1234);
    EXPECT_EQ(files->readWord(), -1);
    EXPECT_EQ(files->remainingBytes().size(), 3u);
    files->skipBytes(2);
    EXPECT_EQ(files->readBytes(4), (std::vector<uint8_t>{7, 0, 0, 0}));
    EXPECT_EQ(files->readByte(), 0);
    files->close();
}

TEST_F(FilesTest, FileBytesTakeTime) {
    put(drive / "hlp.f", "abc,def\r\n");
    files->open("hlp.f", OpenMode::input);
    files->readField();
    EXPECT_EQ(clock.now(), 4 * cost::fileByte);
    files->close();
}

// One read of the sequence: a text field, a number field or the whole line.
struct Read {
    char kind;  // 't' text field, 'n' number field, 'l' line
    std::variant<std::string, int> expected;  // a string for 't' and 'l', a number for 'n'
};

TEST_F(FilesTest, FieldsReadAsTheTablesWereWritten) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Read> reads;
        const char* failure;  // the failure of one more read, or nullptr
        char failingKind = 't';
    };
    const std::string scoreLine = " 500          -3            0 ";
    const Case cases[] = {
        {"blanks around a name are dropped", "  Bob  \r\nAnn\r\n", {{'t', "Bob"}, {'t', "Ann"}}, Failure::inputPastEnd},
        {"a comma ends a name", "Ann,Bob\r\n", {{'t', "Ann"}, {'t', "Bob"}}, Failure::inputPastEnd},
        {"an empty line is an empty name", "\r\nAnn\r\n", {{'t', ""}, {'t', "Ann"}}, nullptr},
        {"a lone LF inside a name is dropped", "An\nn\r\nBob", {{'t', "Ann"}, {'t', "Bob"}}, Failure::inputPastEnd},
        {"a quoted name runs to the next quote", "\"Ann, the pilot \" x,Bob\r\n", {{'t', "Ann, the pilot "}, {'t', "Bob"}}, nullptr},
        {"byte 26 ends the file", "Ann\r\n\x1a" "Bob\r\n", {{'t', "Ann"}}, Failure::inputPastEnd},
        {"byte 26 ends a name", "Ann\x1a" "Bob", {{'t', "Ann"}}, Failure::inputPastEnd},
        {"an empty file", "", {}, Failure::inputPastEnd},
        {"the written score line", scoreLine + "\r\nBob\r\n", {{'n', 500}, {'n', -3}, {'n', 0}, {'t', "Bob"}}, nullptr},
        {"numbers over lines and commas", "1,2\r\n 3 , 4\r\n\r\n5", {{'n', 1}, {'n', 2}, {'n', 3}, {'n', 4}, {'n', 5}},
         Failure::inputPastEnd, 'n'},
        {"the largest and smallest numbers", "32767 -32768", {{'n', 32767}, {'n', -32768}}, nullptr},
        {"a number too large", "32768\r\n", {}, Failure::overflow, 'n'},
        {"a number too small", "-32769", {}, Failure::overflow, 'n'},
        {"fractions round half to even", "2.5 3.5 -0.5 1e2", {{'n', 2}, {'n', 4}, {'n', 0}, {'n', 100}}, nullptr},
        {"text that is no number reads as 0", "abc 12xy ,7", {{'n', 0}, {'n', 12}, {'n', 7}}, nullptr},
        {"only blanks before the end", "5  \r\n   ", {{'n', 5}}, Failure::inputPastEnd, 'n'},
        {"the pointer file's whole line", "C:\\KORVALIX, \"X\" \r\nmore", {{'l', "C:\\KORVALIX, \"X\" "}, {'l', "more"}},
         Failure::inputPastEnd, 'l'},
        {"a pointer file written on the host", "C:\\KORVALIX\n", {{'l', "C:\\KORVALIX"}}, Failure::inputPastEnd, 'l'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(drive / "fields.txt", c.bytes);
        files->open("fields.txt", OpenMode::input);
        for (const Read& read : c.reads) {
            if (read.kind == 'n')
                EXPECT_EQ(files->readNumberField(), std::get<int>(read.expected));
            else if (read.kind == 't')
                EXPECT_EQ(files->readField(), std::get<std::string>(read.expected));
            else
                EXPECT_EQ(files->readLine(), std::get<std::string>(read.expected));
        }
        if (c.failure) {
            EXPECT_EQ(failureOf([&] {
                          if (c.failingKind == 'n')
                              files->readNumberField();
                          else if (c.failingKind == 'l')
                              files->readLine();
                          else
                              files->readField();
                      }),
                      c.failure);
        }
        files->close();
    }
}

TEST_F(FilesTest, ATableWrittenReadsBackTheSame) {
    files->open("scores.1", OpenMode::output);
    for (int score : {500, -40, 0}) {
        files->writeNumber(score);
        files->write("          ");
    }
    files->writeLineEnd();
    files->write("");
    files->writeLineEnd();
    files->write(" & ");
    files->writeLineEnd();
    files->close();

    files->open("scores.1", OpenMode::input);
    EXPECT_EQ(files->readNumberField(), 500);
    EXPECT_EQ(files->readNumberField(), -40);
    EXPECT_EQ(files->readNumberField(), 0);
    EXPECT_EQ(files->readField(), "");
    EXPECT_EQ(files->readField(), "&");
    EXPECT_EQ(failureOf([&] { files->readField(); }), Failure::inputPastEnd);
    files->close();
}

// Another program swaps the game's folder for a link to a copy outside the
// drive, at each step of a walk in turn. Whatever step it hits, the game
// reads only what is inside, or fails; nothing outside is read or written.
TEST_F(FilesTest, AFolderSwappedForALinkAtAnyStepLeadsNowhereOutside) {
    const fs::path inside = drive / "Korvalix";
    const fs::path moved = drive / "Korvalix.real";
    const fs::path copy = scratch / "outside" / "Korvalix";
    fs::create_directories(copy);
    put(copy / "speed.cfg", " 1 \r\n");
    put(copy / "scores.1", "outside scores");
    auto lay = [&] {
        if (fs::is_symlink(inside)) fs::remove(inside);  // the link a swap left
        if (fs::exists(moved)) {
            fs::remove_all(inside);
            fs::rename(moved, inside);
        }
        fs::create_directories(inside);
        for (const auto& entry : fs::directory_iterator(inside)) fs::remove_all(entry.path());
        put(inside / "speed.cfg", " 5000 \r\n");
        put(inside / "scores.1", "inside scores");
    };
    auto outsideUntouched = [&] {
        EXPECT_EQ(listing(copy), (std::vector<std::string>{"scores.1", "speed.cfg"}));
        EXPECT_EQ(get(copy / "speed.cfg"), " 1 \r\n");
        EXPECT_EQ(get(copy / "scores.1"), "outside scores");
        EXPECT_EQ(listing(scratch / "outside"), (std::vector<std::string>{"Korvalix", "secret.txt"}));
    };

    struct Operation {
        const char* name;
        std::function<void()> run;
    };
    const Operation operations[] = {
        {"chdir, then read a number", [&] {
             files->chdir("C:\\KORVALIX");
             files->open("speed.cfg", OpenMode::input);
             EXPECT_EQ(files->readNumberField(), 5000);
             files->close();
         }},
        {"read by the full path", [&] {
             files->open("C:\\KORVALIX\\SPEED.CFG", OpenMode::input);
             EXPECT_EQ(files->readNumberField(), 5000);
             files->close();
         }},
        {"rewrite a table", [&] {
             files->chdir("C:\\KORVALIX");
             files->open("scores.1", OpenMode::output);
             files->write("new scores");
             files->close();
         }},
        {"open a missing picture, which creates it", [&] {
             files->open("C:\\KORVALIX\\ALKU.GIF", OpenMode::binary);
             files->close();
         }},
        {"delete a file", [&] { files->kill("C:\\KORVALIX\\SCORES.1"); }},
    };
    for (const Operation& operation : operations) {
        for (int swapAt = 0;; ++swapAt) {
            SCOPED_TRACE(std::string(operation.name) + ", swapped before step " + std::to_string(swapAt));
            lay();
            files = std::make_unique<Files>(drive, clock);
            int steps = 0;
            FilesHooks swapper;
            swapper.beforeStep = [&](std::string_view) {
                if (steps++ != swapAt) return;
                fs::rename(inside, moved);
                fs::create_directory_symlink(copy, inside);
            };
            files->setHooks(swapper);
            const std::string failure = failureOf(operation.run);
            EXPECT_TRUE(failure.empty() || failure == Failure::pathNotFound || failure == Failure::fileNotFound)
                << failure;
            outsideUntouched();
            files->abandon();
            if (steps <= swapAt) break;  // the walk was over before this step: every step has had its swap
        }
    }
    lay();
}

// Whatever stands in a file's place that is not a regular file is refused at
// once with the access error; a file too large to hold, or a field that never
// ends, fails as BASIC ran out of room. Each in a child whose address space
// is 256 MB, so an attempt to hold gigabytes, or to wait forever, shows.
TEST_F(FilesTest, OnlyRegularFilesAndNothingReadWithoutBound) {
    const fs::path folder = drive / "Korvalix";
    ASSERT_EQ(::mkfifo((folder / "speed.cfg").c_str(), 0644), 0);
    for (const char* sparse : {"hlp.f", "big.gif"}) {
        put(folder / sparse, "");
        ASSERT_EQ(::truncate((folder / sparse).c_str(), 6LL << 30), 0) << "a 6 GB sparse file";
    }
    fs::create_directories(folder / "pam.gif");
    const bool device = ::mknod((folder / "alku.gif").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;  // like /dev/zero

    struct Case {
        const char* name;
        std::function<void()> read;
        const char* failure;
    };
    auto inFolder = [&](const char* name, OpenMode mode, std::function<void()> then = {}) {
        return [=, this] {
            files->chdir("KORVALIX");
            files->open(name, mode);
            if (then) then();
        };
    };
    std::vector<Case> cases = {
        {"a FIFO read as text", inFolder("speed.cfg", OpenMode::input), "Path/File access error"},
        {"a FIFO written", inFolder("speed.cfg", OpenMode::output), "Path/File access error"},
        {"a FIFO as a picture", inFolder("speed.cfg", OpenMode::binary), "Path/File access error"},
        {"a folder as a picture", inFolder("pam.gif", OpenMode::binary), "Path/File access error"},
        {"6 GB as a picture", inFolder("big.gif", OpenMode::binary), "Out of memory"},
        {"6 GB of zeros as one field", inFolder("hlp.f", OpenMode::input, [this] { files->readField(); }),
         "Out of string space"},
        {"6 GB of zeros as one number", inFolder("hlp.f", OpenMode::input, [this] { files->readNumberField(); }),
         "Out of string space"},
        {"6 GB of zeros as one line", inFolder("hlp.f", OpenMode::input, [this] { files->readLine(); }),
         "Out of string space"},
    };
    if (device) {
        cases.push_back({"a device as a picture", inFolder("alku.gif", OpenMode::binary), "Path/File access error"});
        cases.push_back({"a device as text", inFolder("alku.gif", OpenMode::input), "Path/File access error"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testing::inLimitedChild([&] { return failureOf(c.read); }), c.failure);
    }
    if (!device) GTEST_SKIP() << "no device made (not root): the device cases did not run";
}

// A failure names the file it came from, as the player will read it.
TEST_F(FilesTest, FailuresNameTheirFile) {
    files->chdir("KORVALIX");
    try {
        files->open("speed.cfg", OpenMode::input);
        FAIL();
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.described(), "File not found (C:\\KORVALIX\\SPEED.CFG)");
    }
    put(drive / "Korvalix" / "hlp.f", "one\r\n");
    files->open("hlp.f", OpenMode::input);
    files->readField();
    try {
        files->readField();
        FAIL();
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.described(), "Input past end of file (C:\\KORVALIX\\HLP.F)");
    }
    files->close();
    // A path from the pointer file may hold anything; no control character
    // reaches the player's terminal.
    try {
        files->chdir("C:\\..\\\x1b[2J\x07");
        FAIL();
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.described(), "Path not found (C:\\..\\?[2J?)");
    }
}

}  // namespace
}  // namespace korvalix
