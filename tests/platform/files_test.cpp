#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "platform/clock.hpp"
#include "platform/failure.hpp"
#include "platform/files.hpp"
#include "platform/timing.hpp"
#include "support/scratch_drive.hpp"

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

}  // namespace
}  // namespace korvalix
