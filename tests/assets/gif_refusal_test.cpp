// What the decoder does not handle ends the program: its one-line message at
// the text position and exit status 1. And loadGif reads its pictures from
// the current directory through channel 1.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gif_files.hpp"
#include "platform/failure.hpp"

namespace korvalix::testing {
namespace {

namespace fs = std::filesystem;

// The status the program ends with, or -1 when it goes on.
int endStatus(const std::function<void()>& call) {
    // A ProgramEnd is caught here, while any other exception goes on to the test framework and
    // fails the test. A caller expecting status 1 therefore also fails when the call simply
    // returns, because -1 comes back.
    try {
        call();
    } catch (const ProgramEnd& end) {
        return end.status;
    }
    return -1;
}

// Rows count from 1 as in locate, while the cells lie row after row from index 0, so row 3 starts
// at cell 2 * textColumnsText.
std::string textRow(const Screen& screen, int row) {
    std::string text;
    for (int column = 0; column < Screen::textColumnsText; ++column)
        text += static_cast<char>(screen.textCells()[(row - 1) * Screen::textColumnsText + column].character);
    // A row of nothing but blanks gives npos, and npos + 1 wraps to 0, so the result is the empty
    // string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// One way to spoil a picture that is otherwise good, so that the message can only come from that
// one change.
struct Refusal {
    const char* what;
    std::function<void(HandBuiltGif&)> spoil;
    const char* message;
};

const std::vector<Refusal>& refusals() {
    // Built once, on the first call, so the reference handed out stays valid. The extension case
    // holds a complete comment extension (0x21 0xFE, one byte of data, an empty sub-block) and
    // then 0x00: the decoder has to skip the first to reach the block it refuses. Flags 0xC7 are a
    // local table (0x80), interlacing (0x40) and the largest table size (7).
    static const std::vector<Refusal> cases = {
        {"the later revision", [](HandBuiltGif& g) { g.signature = "GIF89a"; }, "Not a GIF87a file."},
        {"another signature", [](HandBuiltGif& g) { g.signature = "gif87a"; }, "Not a GIF87a file."},
        {"reserved byte 1", [](HandBuiltGif& g) { g.reserved = 1; }, "Bad screen descriptor."},
        {"reserved byte 128", [](HandBuiltGif& g) { g.reserved = 128; }, "Bad screen descriptor."},
        {"a trailer before the image", [](HandBuiltGif& g) { g.blocks = {0x3B}; }, "Unknown extension type."},
        {"a good extension, then a bad block", [](HandBuiltGif& g) { g.blocks = {0x21, 0xFE, 1, 'x', 0, 0x00}; },
         "Unknown extension type."},
        {"a local table", [](HandBuiltGif& g) { g.imageFlags = 0x80; }, "Can't handle local colormaps."},
        {"a local table, interlaced", [](HandBuiltGif& g) { g.imageFlags = 0xC7; }, "Can't handle local colormaps."},
    };
    return cases;
}

// With a minimum code size of 2, code 4 clears the table, 5 ends the stream and 6 is the first
// free entry. 1 and 2 make entry 6 = {1,2}; sending 6 makes entry 7, so the next free code is 8
// and codes grow to 4 bits. The 8 is not yet in the table and means {1,2,1}. The stream is 20 bits
// long; bytes() pads the last four, so finish() isn't needed.
HandBuiltGif goodPicture() {
    HandBuiltGif gif;
    gif.codes({4, 1, 2, 6}, 3).codes({8, 5}, 4);
    return gif;
}

TEST(GifRefusal, EachRefusalPrintsItsMessageOnOneLineAndEndsWithStatusOne) {
    for (const Refusal& c : refusals()) {
        HandBuiltGif gif = goodPicture();
        c.spoil(gif);
        Machine machine(fs::temp_directory_path());
        machine.screen.setMode(ScreenMode::text);  // text cells show what was printed
        // Starting at column 5 shows that the message begins at the text position: four blanks
        // stay before it, and the line end leaves row 4, column 1.
        machine.screen.locate(3, 5);
        EXPECT_EQ(endStatus([&] { showGif(machine, gif.bytes()); }), 1) << c.what;
        EXPECT_EQ(textRow(machine.screen, 3), std::string(4, ' ') + c.message) << c.what;
        EXPECT_EQ(machine.screen.textRow(), 4) << c.what;
        EXPECT_EQ(machine.screen.textColumn(), 1) << c.what;
        EXPECT_EQ(machine.screen.mode(), ScreenMode::text) << c.what << ": refused before the mode is touched";
    }
}

TEST(GifRefusal, InTheGraphicsModeTheMessageIsAllThatChanges) {
    for (const Refusal& c : refusals()) {
        HandBuiltGif gif = goodPicture();
        c.spoil(gif);
        Machine machine(fs::temp_directory_path());
        Machine reference(fs::temp_directory_path());
        for (Machine* m : {&machine, &reference}) {
            // Colour 40 and an entry 1 of (5,6,7) differ from what the picture would bring, so a
            // background or a palette stored before the refusal would show up in the comparison.
            enterGraphics(*m, 40);
            m->screen.setPaletteEntry(1, 5, 6, 7);
        }
        // The reference gets only the message and its line end, which makes it the exact screen a
        // refusal should leave.
        reference.screen.print(c.message, true);
        EXPECT_EQ(endStatus([&] { showGif(machine, gif.bytes()); }), 1) << c.what;
        // The pixels lie row after row without gaps, so a count of width * height from row 0 takes
        // in the whole screen.
        EXPECT_EQ(rowPixels(machine.screen, 0, 0, Screen::width * Screen::height),
                  rowPixels(reference.screen, 0, 0, Screen::width * Screen::height))
            << c.what;
        EXPECT_EQ(machine.screen.palette(), reference.screen.palette()) << c.what;
        EXPECT_EQ(machine.screen.textRow(), 2) << c.what;
    }
}

TEST(GifFile, APictureIsReadFromTheCurrentDirectoryAndTheChannelClosedAgain) {
    TestDrive drive;
    drive.copyGifFixtures();
    Machine machine(drive.root);
    enterGraphics(machine, 40);
    // Taken after the mode change and the fill, so that only the loading is measured.
    const auto before = machine.clock.now();
    loadGif(machine, "CODE-EQUALS-NEXT.GIF");  // names are matched whatever their case
    EXPECT_EQ(rowPixels(machine.screen, 0, 0, 9), (std::vector<uint8_t>{1, 2, 1, 2, 1, 2, 1, 3, 3}));
    EXPECT_EQ(machine.screen.palette()[1], (Rgb{63, 0, 0}));
    // The name is kept as it was given, not in the lower case the file has on the drive.
    EXPECT_EQ(machine.lastPicture, "CODE-EQUALS-NEXT.GIF");
    EXPECT_FALSE(machine.files.isOpen());
    // Every byte up to the end code is charged as read from the file.
    const fs::path file = drive.root / "code-equals-next.gif";
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A second machine decodes the same bytes without the file, and taking its time away leaves
    // the cost of reading alone. The last two bytes of the file are not charged, hence size - 2.
    Machine shown(drive.root);
    enterGraphics(shown, 40);
    const auto shownFrom = shown.clock.now();
    showGif(shown, bytes);
    const auto decoding = shown.clock.now() - shownFrom;
    EXPECT_EQ(machine.clock.now() - before - decoding, static_cast<long>(bytes.size() - 2) * cost::fileByte);

    // The same machine goes on, so the 3s at columns 1 and 2 replace the 2 and 1 of the first
    // picture. A file cut short is shown as far as it goes and does not end the program.
    loadGif(machine, "truncated.gif");
    EXPECT_EQ(rowPixels(machine.screen, 0, 0, 3), (std::vector<uint8_t>{1, 3, 3}));
    EXPECT_FALSE(machine.files.isOpen());
}

TEST(GifFile, RefusedFilesEndTheProgramWithTheirMessageAndLeaveNoChannelOpen) {
    TestDrive drive;
    drive.copyGifFixtures();
    const std::pair<const char*, const char*> cases[] = {
        {"refused-gif89a.gif", "Not a GIF87a file."},
        {"refused-screen-descriptor.gif", "Bad screen descriptor."},
        {"refused-block.gif", "Unknown extension type."},
        {"refused-local-colormap.gif", "Can't handle local colormaps."},
    };
    for (const auto& [file, message] : cases) {
        // A new machine for each file, so every message is looked for on row 1 and no channel is
        // left from the case before.
        Machine machine(drive.root);
        machine.screen.setMode(ScreenMode::text);
        EXPECT_EQ(endStatus([&] { loadGif(machine, file); }), 1) << file;
        EXPECT_EQ(textRow(machine.screen, 1), message) << file;
        // The ProgramEnd passes out through loadGif, and the channel must be closed on that way
        // too.
        EXPECT_FALSE(machine.files.isOpen()) << file;
    }
}

TEST(GifFile, AMissingPictureIsCreatedEmptyByTheOpenAndRefused) {
    TestDrive drive;
    drive.copyGifFixtures();
    Machine machine(drive.root);
    machine.screen.setMode(ScreenMode::text);
    // The open leaves an empty file behind, which is why this runs on a scratch drive and not on
    // the ready one. No signature can be read from it, so it gets the same refusal as a wrong one.
    EXPECT_EQ(endStatus([&] { loadGif(machine, "nimet.gif"); }), 1);
    EXPECT_EQ(textRow(machine.screen, 1), "Not a GIF87a file.");
    ASSERT_TRUE(fs::exists(drive.root / "nimet.gif"));
    EXPECT_EQ(fs::file_size(drive.root / "nimet.gif"), 0u);
    EXPECT_FALSE(machine.files.isOpen());
}

}  // namespace
}  // namespace korvalix::testing
